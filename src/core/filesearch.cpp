/*
 * Walks a folder tree, reads the files that pass the name filters and collects the matching lines
 * of each, with a clipped excerpt and highlights. Walker drives this: it lists a folder, reads a
 * file into one shared buffer through read_bounded, turns away binary data and hands the bytes to
 * its Searcher. Searcher either scans the raw UTF-8 bytes or decodes them and runs the expression;
 * both routes report columns, lengths and excerpts in UTF-16 units, so their results can be
 * compared. Walker's summary also steers the walk, because reaching the line bound sets
 * `truncated`, which ends it just as the cancel flag does. search_bytes uses a Searcher without
 * any walk.
 */
#include "filesearch.h"
#include "paths.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tavri {

namespace {

// An excerpt shows this much of a line before the first match, and this much in all: a line of
// megabytes (minified code) would otherwise be copied whole into the results.
constexpr int EXCERPT_BEFORE = 80;
// A minimum for long lines rather than a hard cap: a first match that runs past it extends the
// excerpt to the match's end.
constexpr int EXCERPT_LENGTH = 320;
constexpr int MAX_HIGHLIGHTS = 32;
// Folders nested deeper than this are not entered.
constexpr int MAX_DEPTH = 128;

// Returns null when the needle does not occur. The result points into `haystack`, so callers get
// an offset by subtracting the start of their buffer.
const char* find_bytes(const char* haystack, size_t size, const QByteArray& needle)
{
#ifdef Q_OS_UNIX
    return static_cast<const char*>(memmem(haystack, size, needle.constData(), needle.size()));
#else
    const std::string_view view(haystack, size);
    const size_t at = view.find(std::string_view(needle.constData(), needle.size()));
    return at == std::string_view::npos ? nullptr : haystack + at;
#endif
}

// `size` bytes of `from` into `to` with the ASCII capitals made small, eight bytes at a time: a
// byte's top bit marks it as at least "A", at most "Z" and below 0x80, and that bit moved down to
// 0x20 makes the capital small. Bytes of other characters stay as they are.
void fold_ascii(const char* from, char* to, qsizetype size)
{
    // Multiplying `ones` by a value below 0x100 copies that value into all eight bytes, so one
    // addition tests eight characters.
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 high = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, from + i, 8);
        // With the top bits cleared a byte is at most 0x7F, and 0x7F + 0x3F = 0xBE still fits, so
        // no sum carries into the neighbouring byte.
        const quint64 low7 = word & ~high;
        // The added constants push a byte to 0x80 exactly at the bound: 'A' is 0x41 and 0x41 +
        // 0x3F = 0x80. For the upper bound 'Z' gives 0x5A + 0x25 = 0x7F, top bit clear, while the
        // next character, 0x5B, gives 0x80.
        const quint64 at_least_a = low7 + ones * (0x80 - 'A');
        const quint64 above_z = low7 + ones * (0x80 - 'Z' - 1);
        const quint64 capitals = at_least_a & ~above_z & ~word & high;
        // 0x80 >> 2 is 0x20, the bit that separates 'A' (0x41) from 'a' (0x61).
        word |= capitals >> 2;
        std::memcpy(to + i, &word, 8);
    }
    // The last bytes, up to seven, that do not fill a word.
    for (; i < size; ++i) {
        const char c = from[i];
        to[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
}

// UTF-16 units of UTF-8 bytes: every byte that starts a character counts one, four-byte
// characters two.
int utf16_length(const char* bytes, qsizetype size)
{
    int units = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Continuation bytes have the form 10xxxxxx and add nothing; lead bytes from 0xF0 start
        // four-byte characters, which are surrogate pairs in UTF-16.
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

int units_of(char lead)
{
    return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1;
}

bool is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the character that is at least `units` UTF-16 units before `at`, not before `floor`.
qsizetype units_back(const char* bytes, qsizetype at, qsizetype floor, int units)
{
    // May overshoot by one unit, since a surrogate pair is not split: asked for 80 with 79
    // counted, a four-byte character brings the count to 81.
    int counted = 0;
    while (at > floor && counted < units) {
        --at;
        while (at > floor && is_continuation(bytes[at]))
            --at;
        counted += units_of(bytes[at]);
    }
    return at;
}

// The end of the characters that hold at least `units` UTF-16 units from `at`, not past `ceiling`.
qsizetype units_forward(const char* bytes, qsizetype at, qsizetype ceiling, int units)
{
    // `at` has to be the start of a character, because its first byte is counted as a lead byte
    // without a check.
    int counted = 0;
    while (at < ceiling && counted < units) {
        counted += units_of(bytes[at]);
        ++at;
        while (at < ceiling && is_continuation(bytes[at]))
            ++at;
    }
    return at;
}

// Lines are cut at the line feed, so a CRLF line still carries its carriage return when the
// excerpt reaches the line's end.
void chop_carriage_return(QString& excerpt)
{
    if (excerpt.endsWith(u'\r'))
        excerpt.chop(1);
}

// What one query needs to search a file: the expression, and for a plain query the UTF-8 bytes
// searched directly, without decoding the file.
class Searcher {
public:
    Searcher(const QString& query, SearchOptions options, bool use_expression)
        : pattern_(make_pattern(query, options))
    {
        // Decides between the two routes. "main" without match_case is searched as bytes, since
        // folding ASCII is enough for it; "été" is searched as bytes only with match_case, where
        // the UTF-8 must be equal, and otherwise goes to the expression.
        bool ascii = true;
        for (QChar c : query)
            ascii = ascii && c.unicode() < 128;
        // Plain text, compared byte by byte: exact, or folding ASCII letters when the query has
        // no others (the fold of other letters needs the decoded text).
        quick_ = !use_expression && !options.regular_expression && !options.whole_word && !query.isEmpty()
                 && (options.match_case || ascii);
        fold_ = !options.match_case;
        needle_ = query.toUtf8();
        // The file's bytes are folded before the comparison, so the needle has to be folded too:
        // "Main" becomes "main" and then meets a "MAIN" in the file.
        if (fold_)
            needle_ = needle_.toLower();
    }

    const SearchPattern& pattern() const { return pattern_; }

    // The lines of `data` that match, at most `limit` of them (0: any number).
    std::vector<LineMatch> search(const char* data, qsizetype size, int limit, const std::atomic_bool* cancel)
    {
        // Covers both routes, so neither has to deal with an empty pattern or an invalid
        // expression.
        if (pattern_.expression.pattern().isEmpty() || !pattern_.is_valid())
            return {};
        // The quick route takes no cancel flag and finishes the file it has begun.
        return quick_ ? search_quick(data, size, limit) : search_expression(data, size, limit, cancel);
    }

private:
    std::vector<LineMatch> search_quick(const char* data, qsizetype size, int limit)
    {
        std::vector<LineMatch> lines;
        const char* hay = data;
        if (fold_) {
            // Grown only: a smaller file reuses the room without clearing it first.
            if (folded_.size() < size_t(size))
                folded_.resize(size_t(size));
            fold_ascii(data, folded_.data(), size);
            // Folding keeps each byte at its place, so an offset found in `hay` is valid in
            // `data`. Matching reads `hay`; excerpts and columns read `data`, which still has the
            // original capitals.
            hay = folded_.data();
        }
        const qsizetype length = needle_.size();
        int line = 0;
        qsizetype line_start = 0;
        qsizetype from = 0;
        while (from < size) {
            const char* hit = find_bytes(hay + from, size - from, needle_);
            if (!hit)
                break;
            const qsizetype at = hit - hay;
            // Count the lines passed on the way.
            for (const char* p = data + line_start;;) {
                // The scan starts at the current line's start and ends at the hit, so line breaks
                // are counted just up to the match and `line_start` ends on the match's own line.
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', (data + at) - p));
                if (!nl)
                    break;
                ++line;
                line_start = nl + 1 - data;
                p = nl + 1;
            }
            const char* nl = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
            const qsizetype line_end = nl ? nl - data : size;

            LineMatch match;
            match.line = line;
            match.column = utf16_length(data + line_start, at - line_start);
            match.length = utf16_length(data + at, length);
            // The excerpt counts UTF-16 units, as the expression search does on decoded text.
            qsizetype excerpt_from = line_start;
            // Up to column 80 the excerpt begins with the line. With ASCII text and a match at
            // column 100 it begins at column 20.
            if (match.column > EXCERPT_BEFORE)
                excerpt_from = units_back(data, at, line_start, EXCERPT_BEFORE);
            // The second operand keeps a match longer than the excerpt whole.
            qsizetype excerpt_to = std::max(units_forward(data, excerpt_from, line_end, EXCERPT_LENGTH), at + length);
            match.excerpt = QString::fromUtf8(data + excerpt_from, excerpt_to - excerpt_from);
            chop_carriage_return(match.excerpt);
            match.excerpt_start = utf16_length(data + line_start, excerpt_from - line_start);
            // Every match of the line inside the excerpt.
            for (qsizetype m = at; m + length <= excerpt_to && match.highlights.size() < MAX_HIGHLIGHTS;) {
                // match.length holds for the later matches too: they equal the needle apart from
                // ASCII case, which does not change the number of units.
                match.highlights.emplace_back(utf16_length(data + excerpt_from, m - excerpt_from), match.length);
                const char* next = find_bytes(hay + m + length, excerpt_to - (m + length), needle_);
                if (!next)
                    break;
                m = next - hay;
            }
            lines.push_back(std::move(match));
            if (limit > 0 && int(lines.size()) >= limit)
                break;
            if (!nl)
                break;
            // Going on after the line break gives one result per line; further matches on this
            // line are at most highlights. `line` and `line_start` must move together with `from`,
            // or the counting above would be off.
            from = line_end + 1;
            ++line;
            line_start = from;
        }
        return lines;
    }

    std::vector<LineMatch> search_expression(const char* data, qsizetype size, int limit, const std::atomic_bool* cancel)
    {
        std::vector<LineMatch> lines;
        const QString text = QString::fromUtf8(data, size);
        // No line has this number, so the first match cannot be taken for one on an already
        // reported line, and lines.back() is not reached while `lines` is empty.
        int line = -1;
        qsizetype next_break = text.indexOf(u'\n');
        int counted_lines = 0;
        qsizetype line_start = 0;
        qsizetype excerpt_from = 0;
        qsizetype excerpt_to = 0;
        int visited = 0;
        QRegularExpressionMatchIterator it = pattern_.expression.globalMatch(text);
        while (it.hasNext()) {
            // The flag is looked at once in 4096 matches to keep the loop cheap. It may be null,
            // as search_bytes passes it. Lines collected before the stop are still returned.
            if (cancel && (++visited % 4096) == 0 && cancel->load())
                break;
            const QRegularExpressionMatch m = it.next();
            const qsizetype at = m.capturedStart(0);
            const qsizetype length = m.capturedLength(0);
            // The line of the match's start; the next line break is looked for once, not at
            // every match of a long line.
            while (next_break >= 0 && next_break < at) {
                ++counted_lines;
                line_start = next_break + 1;
                next_break = text.indexOf(u'\n', line_start);
            }
            // A further match on the line reported last adds a highlight if it lies wholly inside
            // that line's excerpt, and is dropped otherwise.
            if (counted_lines == line) {
                LineMatch& last = lines.back();
                if (at + length <= excerpt_to && last.highlights.size() < MAX_HIGHLIGHTS)
                    last.highlights.emplace_back(int(at - excerpt_from), int(length));
                continue;
            }
            // Tested after the same-line case, so the last line allowed by the limit still gets
            // its remaining highlights.
            if (limit > 0 && int(lines.size()) >= limit)
                break;
            line = counted_lines;
            qsizetype line_end = text.indexOf(u'\n', at);
            if (line_end < 0)
                line_end = text.size();
            excerpt_from = line_start;
            if (at - line_start > EXCERPT_BEFORE) {
                excerpt_from = at - EXCERPT_BEFORE;
                // An excerpt must not begin with the second half of a surrogate pair. Stepping
                // back stays within the line, because the match is more than 80 units from its
                // start.
                if (text.at(excerpt_from).isLowSurrogate())
                    --excerpt_from;
            }
            // For a line of 1000 units with a match at 100, the excerpt runs from 20 to 340; if
            // the match is 400 long, the next step moves the end to 500. The line's end bounds
            // both.
            excerpt_to = std::min(line_end, excerpt_from + EXCERPT_LENGTH);
            excerpt_to = std::min(line_end, std::max(excerpt_to, at + length));
            // Takes in the second half of a surrogate pair that the cut would split.
            if (excerpt_to < line_end && excerpt_to > 0 && text.at(excerpt_to - 1).isHighSurrogate())
                ++excerpt_to;
            LineMatch match;
            match.line = line;
            match.column = int(at - line_start);
            // An expression can match across line breaks; the reported length stops at the end of
            // the line where the match starts.
            match.length = int(std::min(length, line_end - at));
            match.excerpt = text.mid(excerpt_from, excerpt_to - excerpt_from);
            chop_carriage_return(match.excerpt);
            match.excerpt_start = int(excerpt_from - line_start);
            match.highlights.emplace_back(int(at - excerpt_from), int(std::min(length, excerpt_to - at)));
            lines.push_back(std::move(match));
        }
        return lines;
    }

    SearchPattern pattern_;
    bool quick_ = false;
    bool fold_ = false;
    QByteArray needle_;
    // Folded copy of the file being searched, kept between calls. It can be longer than the
    // current file, so its size says nothing about the data; bytes past `size` are left from
    // earlier files.
    std::string folded_;
};

// Patterns without a "/" are tested against a single file or folder name, those with one against
// the whole path below the root.
struct NamePatterns {
    std::vector<QRegularExpression> names;
    std::vector<QRegularExpression> paths;
    bool empty() const { return names.empty() && paths.empty(); }
};

NamePatterns compile_patterns(const QStringList& patterns)
{
    NamePatterns out;
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    for (const QString& pattern : patterns) {
        QString p = pattern;
        // A trailing slash would turn a name pattern into a path pattern: "build/" becomes "build"
        // and so matches a folder of that name at any depth.
        while (p.endsWith(u'/'))
            p.chop(1);
        if (p.isEmpty())
            continue;
        const QRegularExpression expression = QRegularExpression::fromWildcard(p, cs);
        if (!expression.isValid())
            continue;
        (p.contains(u'/') ? out.paths : out.names).push_back(expression);
    }
    return out;
}

bool matches_any(const std::vector<QRegularExpression>& patterns, const QString& text)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const QRegularExpression& p) { return p.match(text).hasMatch(); });
}

enum class ReadResult { Read, NotRegular, TooLarge, Unreadable };

// Reads a regular file of at most `limit` bytes into `buffer`. Opened without waiting, so a FIFO
// that took a file's place since the folder was listed never blocks.
ReadResult read_bounded(const fs::path& path, qint64 limit, std::string& buffer)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return ReadResult::Unreadable;
    // Type and size are asked of the open descriptor, not the path, so they describe the file that
    // is then read even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::NotRegular;
    }
    if (st.st_size > limit) {
        ::close(fd);
        return ReadResult::TooLarge;
    }
    // The size measured above fixes how much is read, so a file that grows meanwhile cannot exceed
    // `limit`.
    buffer.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        // A signal interrupted the call before any data came; the read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    // A file that shrank while read is searched as far as it went.
    buffer.resize(got);
    return ReadResult::Read;
#else
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return ReadResult::NotRegular;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return ReadResult::Unreadable;
    if (qint64(size) > limit)
        return ReadResult::TooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ReadResult::Unreadable;
    buffer.resize(size_t(size));
    in.read(buffer.data(), std::streamsize(size));
    // gcount is what really arrived, which can be less than the size asked for.
    buffer.resize(size_t(in.gcount()));
    return ReadResult::Read;
#endif
}

QString decode_path(const fs::path& path)
{
#ifdef Q_OS_WIN
    // Patterns are written with "/", so native separators are converted before any comparison.
    return QString::fromStdWString(path.native()).replace(u'\\', u'/');
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// Good for one run, since the summary's counters are not reset. Query, flag and callback are held
// by reference and must outlive it.
class Walker {
public:
    Walker(const FileSearchQuery& query, const std::atomic_bool& cancel, const std::function<void(FileMatches&&)>& found)
        : query_(query),
          cancel_(cancel),
          found_(found),
          searcher_(query.query, query.options, false),
          include_(compile_patterns(query.include)),
          exclude_(compile_patterns(query.exclude))
    {
    }

    FileSearchSummary run()
    {
        // The expression is checked before the disk is touched, so an invalid one gives an error
        // with all counters at zero.
        if (!searcher_.pattern().is_valid()) {
            summary_.error = searcher_.pattern().error;
            return summary_;
        }
#ifdef Q_OS_WIN
        const fs::path root(query_.root.toStdWString());
#else
        const fs::path root(QFile::encodeName(query_.root).toStdString());
#endif
        std::error_code ec;
        if (!fs::is_directory(root, ec)) {
            summary_.error = QStringLiteral("Not a folder: %1").arg(query_.root);
            return summary_;
        }
        // An empty query is no error: nothing is walked and the counters stay at zero.
        if (!query_.query.isEmpty())
            walk(root, QString(), 0);
        summary_.cancelled = cancel_.load();
        return summary_;
    }

private:
    // Relaxed order is enough, as the flag's value is all that is needed and no other data is read
    // on the strength of it.
    bool stopped() const { return summary_.truncated || cancel_.load(std::memory_order_relaxed); }

    // `relative` is the path below the root with "/" separators, empty for the root itself; path
    // patterns are matched against it. The root has depth 0.
    void walk(const fs::path& folder, const QString& relative, int depth)
    {
        if (depth > MAX_DEPTH)
            return;
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        // The error-code forms keep a failing listing from throwing.
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec))
            entries.push_back(*it);
        // A listing that broke off halfway is still searched for the entries it gave; a folder
        // counts as unreadable when it gave none.
        if (ec && entries.empty()) {
            ++summary_.unreadable;
            return;
        }
        // The directory iterator promises no order, so sorting is what makes results come in the
        // same order on each run.
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
        // Files of a folder come before its subfolders, as a file tree lists them.
        std::vector<std::pair<fs::path, QString>> folders;
        for (const fs::directory_entry& entry : entries) {
            if (stopped())
                return;
            std::error_code type_error;
            // Must come before the type tests below, because is_directory and is_regular_file
            // follow links.
            if (entry.is_symlink(type_error))
                continue;
            const QString name = decode_path(entry.path().filename());
            const QString path = join_path(relative, name);
            if (entry.is_directory(type_error)) {
                // A folder left out here is not entered, so an exclude pattern for a folder covers
                // everything beneath it.
                if (name == QLatin1String(".git") || excluded(name, path))
                    continue;
                folders.emplace_back(entry.path(), path);
                continue;
            }
            if (!entry.is_regular_file(type_error) || excluded(name, path))
                continue;
            // Include patterns are applied to files alone; otherwise "*.cpp" would keep the walk
            // out of "src".
            if (!include_.empty() && !matches_any(include_.names, name) && !matches_any(include_.paths, path))
                continue;
            search_file(entry.path());
        }
        // `name` here is the folder's path below the root, as stored above, and becomes `relative`
        // in the next call.
        for (const auto& [path, name] : folders) {
            if (stopped())
                return;
            walk(path, name, depth + 1);
        }
    }

    bool excluded(const QString& name, const QString& path) const
    {
        return !exclude_.empty() && (matches_any(exclude_.names, name) || matches_any(exclude_.paths, path));
    }

    void search_file(const fs::path& path)
    {
        // buffer_ is overwritten for each file, which is fine because the matches hold their own
        // text.
        switch (read_bounded(path, query_.size_limit, buffer_)) {
        case ReadResult::Read:
            break;
        case ReadResult::TooLarge:
            ++summary_.skipped_large;
            return;
        case ReadResult::Unreadable:
            ++summary_.unreadable;
            return;
        case ReadResult::NotRegular:
            return;
        }
        if (looks_binary(QByteArrayView(buffer_.data(), qsizetype(buffer_.size())), QStringLiteral("utf-8"))) {
            ++summary_.skipped_binary;
            return;
        }
        ++summary_.files_searched;
        // With a bound of 20000 and 19990 lines found, this file may add 10. Searcher takes 0 as
        // no bound, but a bounded search does not arrive here with none left: `truncated` is set
        // at that point and walk stops before the next file.
        const int left = query_.line_limit > 0 ? query_.line_limit - summary_.lines : 0;
        std::vector<LineMatch> lines = searcher_.search(buffer_.data(), qsizetype(buffer_.size()), left, &cancel_);
        if (lines.empty())
            return;
        ++summary_.files_matched;
        summary_.lines += int(lines.size());
        // Set before the callback, so the file that reaches the bound is still reported and the
        // walk ends after it.
        if (query_.line_limit > 0 && summary_.lines >= query_.line_limit)
            summary_.truncated = true;
        found_(FileMatches{decode_path(path), std::move(lines)});
    }

    const FileSearchQuery& query_;
    const std::atomic_bool& cancel_;
    const std::function<void(FileMatches&&)>& found_;
    Searcher searcher_;
    NamePatterns include_;
    NamePatterns exclude_;
    FileSearchSummary summary_;
    std::string buffer_;
};

}  // namespace

// Empty and blank parts are dropped: "*.cpp, ;*.h" gives "*.cpp" and "*.h".
QStringList split_patterns(const QString& field)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList out;
    for (const QString& part : field.split(separators, Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

FileSearchSummary search_files(const FileSearchQuery& query, const std::atomic_bool& cancel,
                               const std::function<void(FileMatches&&)>& found)
{
    return Walker(query, cancel, found).run();
}

std::vector<LineMatch> search_bytes(const QByteArray& text, const QString& query, SearchOptions options, int line_limit,
                                    bool use_expression)
{
    // A new Searcher for each call, so no folded text is carried over. With `use_expression` set,
    // a plain query also takes the decoded route.
    Searcher searcher(query, options, use_expression);
    return searcher.search(text.constData(), text.size(), line_limit, nullptr);
}

}  // namespace tavri
