#include "functions.h"
#include "paths.h"

#include "defaults.h"
#include "fileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace tavri {

namespace {
QString& resource_folder_override()
{
    static QString folder;
    return folder;
}
}  // namespace

QString resource_folder()
{
    if (!resource_folder_override().isEmpty())
        return resource_folder_override();
    return QCoreApplication::applicationDirPath();
}

void set_resource_folder(const QString& folder)
{
    resource_folder_override() = folder;
}

QString executable_folder(const char* argv0)
{
#ifdef Q_OS_LINUX
    // Links on the PATH point at the installed program; its own folder holds the resources.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
#endif
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

QString resource_path(const QString& relative)
{
    if (QDir::isAbsolutePath(relative))
        return relative;
    return join_path(resource_folder(), relative);
}

QStringList update_filters(const LanguageRegistry& registry)
{
    QStringList filters{QStringLiteral("All Files (*.*)")};
    for (const LanguageEntry& entry : registry.entries())
        filters.append(entry.name + QStringLiteral(" Files (*.")
                       + entry.record.file_formats.join(QStringLiteral(" *.")) + QLatin1Char(')'));
    return filters;
}

QString autorun_entry(const QString& program)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
}

bool set_autorun(bool enabled)
{
#ifdef Q_OS_WIN
    QSettings run(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                  QSettings::NativeFormat);
    if (enabled)
        run.setValue(QStringLiteral("Tavri"), autorun_entry(QCoreApplication::applicationFilePath()));
    else
        run.remove(QStringLiteral("Tavri"));  // nothing to do when the entry is not there
    run.sync();
    return run.status() == QSettings::NoError;
#else
    Q_UNUSED(enabled);
    return true;
#endif
}

QString dialog_name_filters(const QString& filters)
{
#ifdef Q_OS_WIN
    return filters;
#else
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)$"));
    QStringList adjusted;
    for (const QString& filter : filters.split(QStringLiteral(";;"))) {
        const QRegularExpressionMatch match = patterns.match(filter);
        if (!match.hasMatch()) {
            adjusted.append(filter);
            continue;
        }
        QStringList words = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& word : words)
            if (word == QLatin1String("*.*"))
                word = QStringLiteral("*");
        adjusted.append(filter + QStringLiteral(" (") + words.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return adjusted.join(QStringLiteral(";;"));
#endif
}

QStringList wrap_text(const QString& text, int width)
{
    QStringList lines;
    QString rest = text;
    while (rest.size() > width) {
        qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), width);
        qsizetype next = cut + 1;
        if (cut <= 0) {
            cut = rest.lastIndexOf(QLatin1Char('/'), width - 1) + 1;
            next = cut;
        }
        if (cut <= 0)
            cut = next = width;
        lines.append(rest.left(cut));
        rest = rest.mid(next);
    }
    lines.append(rest);
    return lines;
}

QString problem_summary(const QStringList& problems, int max_items, int max_chars, int width)
{
    QStringList lines;
    for (qsizetype i = 0; i < problems.size() && i < max_items; ++i) {
        QString problem = problems[i];
        if (problem.size() > max_chars) {
            const qsizetype head = max_chars / 2;
            problem = problem.left(head) + QChar(0x2026) + problem.right(max_chars - head - 1);
        }
        lines += wrap_text(problem, width);
    }
    if (problems.size() > max_items)
        lines.append(QStringLiteral("... and %1 more.").arg(problems.size() - max_items));
    return lines.join(QLatin1Char('\n'));
}

namespace {

constexpr qsizetype RECENT_COUNT = 10;

// The newest distinct lines of `text`, the last line first.
QStringList newest_distinct(const QString& text)
{
    static const QRegularExpression line_break(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList recent;
    if (text.isEmpty())
        return recent;
    const QStringList lines = text.split(line_break);
    for (qsizetype i = lines.size() - 1; i >= 0 && recent.size() < RECENT_COUNT; --i)
        if (!recent.contains(lines[i]))
            recent.append(lines[i]);
    return recent;
}

// The newest distinct paths of the end of a log that starts inside a line: its lines from the
// first whole one on, white space removed at the end only (the start is the middle of the log).
QStringList newest_distinct_of_end(const QByteArray& end)
{
    qsizetype from = 0;
    while (from < end.size() && end[from] != '\n' && end[from] != '\r')
        ++from;
    if (from < end.size() && end[from] == '\r' && from + 1 < end.size() && end[from + 1] == '\n')
        ++from;
    QString text = QString::fromUtf8(end.mid(from + 1));
    qsizetype keep = text.size();
    while (keep > 0 && text[keep - 1].isSpace())
        --keep;
    text.truncate(keep);
    return newest_distinct(text);
}

}  // namespace

QStringList recent_list(const QString& log_text)
{
    return newest_distinct(log_text.trimmed());
}

QStringList load_history(const QString& new_item, bool return_list, bool clear, QString* error)
{
    const QString log_path = config_item(QStringLiteral("history.txt"));
    auto fail = [error, &log_path](const QFile& file) {
        if (error)
            *error = QStringLiteral("Cannot use %1: %2").arg(log_path, file.errorString());
        return QStringList();
    };
    QDir().mkpath(CONFIG_PATH());
    // A FIFO or device in its place would hold the window at open; it is not written either.
    const QFileInfo info(log_path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("Cannot use %1: it is not a regular file").arg(log_path);
        return {};
    }
    if (clear || !info.exists()) {
        QFile log(log_path);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(log);
    }
    if (!new_item.isEmpty()) {
        // Appending keeps every earlier line whole whatever happens to this one.
        QFile log(log_path);
        const QByteArray line = new_item.toUtf8() + '\n';
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line) != line.size())
            return fail(log);
    }
    if (!return_list)
        return {};
    // The log only grows, and the newest paths are at its end: only as much of the end is read as
    // holds ten distinct paths, so opening a file costs the same however long the log has become.
    for (qint64 end_size = 4 * 1024;; end_size *= 4) {
        QString reason;
        bool whole = false;
        const std::optional<QByteArray> data = read_regular_file_end(log_path, end_size, &whole, &reason);
        if (!data) {
            if (error)
                *error = QStringLiteral("Cannot use %1: %2").arg(log_path, reason);
            return {};
        }
        if (whole)
            return recent_list(QString::fromUtf8(*data));
        QStringList recent = newest_distinct_of_end(*data);
        if (recent.size() >= RECENT_COUNT || end_size >= MAX_OWN_FILE_SIZE)
            return recent;
    }
}

QUrl search_url(const QString& service, const QString& query)
{
    return QUrl::fromEncoded(service.toUtf8() + "/search?q=" + QUrl::toPercentEncoding(query), QUrl::StrictMode);
}

}  // namespace tavri
