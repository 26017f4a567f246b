#include "textload.h"

#include "textcodec.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace tavri {

namespace {

// Read in pieces so that closing a tab stops the reading of a large file at once.
constexpr qint64 READ_PIECE = 4 * 1024 * 1024;

bool cancelled(const std::atomic_bool* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

LoadedText failure(LoadedText::Outcome outcome, const QString& error = {})
{
    LoadedText result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// "\r\n" and lone "\r" become "\n", in place: most files hold no "\r" and cost one scan.
void unify_line_breaks(QString& text)
{
    if (!text.contains(u'\r'))
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
}

}  // namespace

QString unkeepable_characters(QStringView text)
{
    QStringList found;
    const auto note = [&](char16_t c, const char* name) {
        if (text.contains(QChar(c)))
            found << QString::fromLatin1(name);
    };
    note(u'\u2029', "U+2029 paragraph separator");
    note(u'\uFDD0', "U+FDD0");
    note(u'\uFDD1', "U+FDD1");
    return found.join(QStringLiteral(", "));
}

bool looks_binary(QByteArrayView first_block, const QString& encoding)
{
    const QString name = encoding.toLower();
    if (name.startsWith(QLatin1String("utf-16")) || name.startsWith(QLatin1String("utf-32")))
        return false;
    return first_block.first(std::min<qsizetype>(first_block.size(), BINARY_PROBE_SIZE)).contains('\0');
}

bool file_looks_binary(const QString& file, const QString& encoding)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    return looks_binary(source.read(BINARY_PROBE_SIZE), encoding);
}

QString text_file_problem(const QString& file, const QString& encoding)
{
    const QFileInfo info(file);
    // A FIFO or a device would block or never end: only regular files become text.
    if (info.exists() && !info.isFile())
        return QStringLiteral("Cannot open \"%1\": it is not a regular file").arg(file);
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open \"%1\": %2").arg(file, source.errorString());
    if (!is_known_encoding(encoding))
        return QStringLiteral("Cannot open \"%1\": the encoding \"%2\" chosen in the settings is unknown")
            .arg(file, encoding);
    return {};
}

LoadedText load_text_file(const QString& file, const QString& encoding, const std::atomic_bool* cancel,
                          bool with_fingerprint)
{
    if (const QString problem = text_file_problem(file, encoding); !problem.isEmpty())
        return failure(LoadedText::Outcome::Failed, problem);
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return failure(LoadedText::Outcome::Failed, QStringLiteral("Cannot open \"%1\": %2").arg(file, source.errorString()));
    const QFileInfo info(source);
    LoadedText result;
    result.disk_size = info.size();
    result.disk_mtime_ms = info.lastModified().toMSecsSinceEpoch();

    // A binary file is told by its first block, before memory is taken for all of it.
    const QByteArray first_block = source.read(BINARY_PROBE_SIZE);
    if (looks_binary(first_block, encoding))
        return failure(LoadedText::Outcome::Undecodable);

    // Read straight into one buffer of the file's size: no piece is allocated and copied again.
    QByteArray data(std::max<qint64>(info.size(), first_block.size()), Qt::Uninitialized);
    std::copy(first_block.begin(), first_block.end(), data.begin());
    qint64 filled = first_block.size();
    for (;;) {
        if (cancelled(cancel))
            return failure(LoadedText::Outcome::Cancelled);
        if (filled == data.size()) {
            if (source.atEnd())
                break;
            // A file that grew since it was measured is read to its end all the same.
            data.resize(data.size() + READ_PIECE);
        }
        const qint64 got = source.read(data.data() + filled, std::min<qint64>(READ_PIECE, data.size() - filled));
        if (got < 0 || source.error() != QFileDevice::NoError)
            return failure(LoadedText::Outcome::Failed, QStringLiteral("Cannot read \"%1\": %2").arg(file, source.errorString()));
        if (got == 0)
            break;
        filled += got;
    }
    data.truncate(filled);
    if (cancelled(cancel))
        return failure(LoadedText::Outcome::Cancelled);

    std::optional<QString> text = decode_strict(data, encoding);
    data = QByteArray();  // the bytes go before the text grows further
    if (!text)
        return failure(LoadedText::Outcome::Undecodable);
    if (cancelled(cancel))
        return failure(LoadedText::Outcome::Cancelled);
    unify_line_breaks(*text);
    result.altered = unkeepable_characters(*text);
    // A text document makes each of these a line break; the text becomes what the editor will
    // hold, so its fingerprint is the editor's own.
    if (!result.altered.isEmpty()) {
        for (QChar& c : *text)
            if (c == QChar(u'\u2029') || c == QChar(u'\uFDD0') || c == QChar(u'\uFDD1'))
                c = u'\n';
    }
    if (with_fingerprint)
        result.fingerprint = TextFingerprint::of(*text);
    result.line_count = text->count(u'\n') + 1;
    result.text = std::move(*text);
    result.outcome = LoadedText::Outcome::Loaded;
    return result;
}

}  // namespace tavri
