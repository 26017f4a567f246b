/*
 * Compares files and editor text with HEAD's commit and turns the result into line marks, unified
 * diffs or a kind for each diff line. The functions that take a path first find the repository
 * around it and make the path relative to the canonical working folder. Line marks need no
 * repository: they compare two strings, after cutting away most of what the strings share at both
 * ends. Diffs are built as bytes and decoded at the end, and diff_line_kinds reads such text back
 * line by line for display. Failures are reported in the result values.
 */
#include "gitlinediff.h"
#include "paths.h"

#include "gitops.h"
#include "gitowned.h"
#include "gitrepo.h"
#include "textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

namespace tavri {

namespace {

// The repository whose working folder holds `path` (a file or a folder), found by searching
// upward; false for none or a bare one. `work` gets the canonical working folder.
bool open_around(const QString& path, git_owned::Repository& repository, QString* work)
{
    if (!git_library_init())
        return false;
    const QFileInfo info(path);
    // A path that does not exist is not a folder either, so the search for a deleted file starts
    // in the folder it was in.
    const QString start = info.isDir() ? path : info.absolutePath();
    if (git_repository_open_ext(repository.out(), QFile::encodeName(start).constData(), 0, nullptr) != 0)
        return false;
    const char* workdir = git_repository_workdir(repository);
    if (!workdir)
        return false;
    const QString folder = QFile::decodeName(workdir);
    *work = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty when the folder cannot be resolved; the cleaned path then serves
    // as the base.
    if (work->isEmpty())
        *work = QDir::cleanPath(folder);
    return true;
}

// `path` relative to `work` with "/" separators, "" for `work` itself; nothing when it lies
// outside. Links in the folders on the way are followed, as the repository sees the files.
std::optional<QString> relative_in(const QString& work, const QString& path)
{
    const QFileInfo info(path);
    QString full = info.canonicalFilePath();
    if (full.isEmpty()) {
        // A file that is gone (removed in the working tree): its folder still tells where it was.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (folder.isEmpty())
            return std::nullopt;
        full = join_path(folder, info.fileName());
    }
    // With work "/w/repo", "/w/repo/src/a.c" gives "src/a.c" and "/w/other/b.c" gives
    // "../other/b.c".
    QString relative = QDir(work).relativeFilePath(full);
    if (relative == QLatin1String("."))
        return QString();
    // Tests for ".." as a whole path part, so a file named "..a" still counts as inside. The
    // result stays absolute when no relative path exists, as between two Windows drives.
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return std::nullopt;
    return relative;
}

// The options every diff here shares: no rename guessing, the heuristic `git diff` uses.
git_diff_options base_options(int context_lines)
{
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.context_lines = static_cast<uint32_t>(context_lines);
    options.flags |= GIT_DIFF_INDENT_HEURISTIC;
    return options;
}

// Turns one hunk into flags on the lines of the new text. Hunk positions count from 1 and `marks`
// from 0. Flags are combined with OR, so a line can be changed and also have a removal beside it.
void mark_hunk(LineMarks& marks, const git_diff_hunk& hunk)
{
    const qsizetype lines = marks.size();
    if (hunk.new_lines == 0) {
        // new_start is the last line before the gap (0 at the top): mark the line after it.
        const qsizetype after = hunk.new_start;
        if (after < lines)
            marks[after] |= LINE_REMOVED_ABOVE;
        else if (lines > 0)
            marks[lines - 1] |= LINE_REMOVED_BELOW;
        return;
    }
    const quint8 mark = hunk.old_lines == 0 ? LINE_ADDED : LINE_CHANGED;
    // new_start 5 with 2 new lines marks the indexes 4 and 5. Both ends are clamped to the marks
    // that exist.
    const qsizetype first = std::max<qsizetype>(0, hunk.new_start - 1);
    const qsizetype end = std::min<qsizetype>(lines, first + hunk.new_lines);
    for (qsizetype line = first; line < end; ++line)
        marks[line] |= mark;
}

// Falls back to UTF-8 with replacement characters, because a diff can join files of different
// encodings and should still be shown.
QString decode_for_display(const QByteArray& bytes, const QString& encoding)
{
    if (std::optional<QString> text = decode_strict(bytes, encoding))
        return *text;
    return QString::fromUtf8(bytes);
}

// The patch of `patch` as text; empty for none (an unchanged file).
QByteArray patch_bytes(git_patch* patch)
{
    if (!patch)
        return {};
    git_owned::Buf buffer;
    if (git_patch_to_buf(&buffer.buf, patch) != 0)
        return {};
    // Copies the bytes out by their size, before the buffer's owner goes out of scope.
    return QByteArray(buffer.buf.ptr, qsizetype(buffer.buf.size));
}

// An empty list selects everything. Otherwise a path matches an entry itself or lies below it:
// "src" takes "src/a.c" but not "src2/a.c".
bool selected(const QString& path, const QStringList& pathspec)
{
    if (pathspec.isEmpty())
        return true;
    return std::any_of(pathspec.begin(), pathspec.end(), [&](const QString& spec) {
        return path == spec || path.startsWith(spec + QLatin1Char('/'));
    });
}

// Both sides of each selected conflicted file: ours (stage 2) against theirs (stage 3).
QByteArray conflict_sections(git_repository* repository, git_index* index, const QStringList& pathspec,
                             QSet<QString>* conflicted)
{
    QByteArray out;
    if (!git_index_has_conflicts(index))
        return out;
    git_owned::ConflictIterator conflicts;
    if (git_index_conflict_iterator_new(conflicts.out(), index) != 0)
        return out;
    const git_index_entry* ancestor = nullptr;
    const git_index_entry* ours = nullptr;
    const git_index_entry* theirs = nullptr;
    while (git_index_conflict_next(&ancestor, &ours, &theirs, conflicts) == 0) {
        const git_index_entry* named = ours ? ours : theirs ? theirs : ancestor;
        const QString path = QString::fromUtf8(named->path);
        // Recorded before the selection test, so the set names conflicted files even when they are
        // not shown.
        conflicted->insert(path);
        if (!selected(path, pathspec))
            continue;
        git_owned::Blob our_blob;
        git_owned::Blob their_blob;
        // A side that deleted the file leaves its blob null. libgit2 treats that as empty content,
        // so the other side appears wholly added or removed.
        if (ours)
            git_blob_lookup(our_blob.out(), repository, &ours->id);
        if (theirs)
            git_blob_lookup(their_blob.out(), repository, &theirs->id);
        git_diff_options options = base_options(3);
        options.flags |= GIT_DIFF_FORCE_TEXT;
        options.old_prefix = "ours/";
        options.new_prefix = "theirs/";
        git_owned::Patch patch;
        const QByteArray name = named->path;
        // This heading is not patch syntax; diff_line_kinds classes it as a note.
        out += "* Conflict in " + name + ": ours (this branch) against theirs (the branch merged in)\n";
        if (git_patch_from_blobs(patch.out(), our_blob, name.constData(), their_blob, name.constData(), &options) == 0)
            out += patch_bytes(patch);
    }
    return out;
}

}  // namespace

namespace {

// Shared lines kept on each side of the lines that differ (see common_line_ends).
constexpr int SLIDE_LINES = 100;

// The whole lines that `base` and `text` share at their start and at their end, in characters,
// the end's never reaching into the start's: only the lines between can differ. The diff does the
// same, but only after hashing every line of both; a key changes one line of a large file.
std::pair<qsizetype, qsizetype> common_line_ends(QStringView base, QStringView text)
{
    const qsizetype shorter = std::min(base.size(), text.size());
    qsizetype same = 0;
    while (same < shorter && base[same] == text[same])
        ++same;
    // Goes back to the start of the line in which the texts part, unless they are equal.
    // "a\nbc\nd" and "a\nbx\nd" share 3 characters, but the last newline among them is at index 1,
    // so start becomes 2.
    qsizetype start = same == shorter && base.size() == text.size() ? same : base.first(same).lastIndexOf(u'\n') + 1;
    qsizetype tail = 0;
    // The limit `shorter - start` keeps the two shared ends from overlapping. When one text
    // repeats a line of the other, the same characters would otherwise count at both ends.
    while (tail < shorter - start && base[base.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    // The shared end starts where a line starts in both.
    const auto line_start = [](QStringView view, qsizetype at) { return at == 0 || view[at - 1] == u'\n'; };
    // In the example above the shared end is "\nd", 2 characters, which begins in the middle of
    // the text's structure, after "c" and "x". One step back leaves "d", which starts a line in
    // both.
    while (tail > 0 && !(line_start(base, base.size() - tail) && line_start(text, text.size() - tail)))
        --tail;
    // Some shared lines stay on either side: the diff slides a change over equal lines to where git
    // shows it, and must see them to do so.
    for (int line = 0; line < SLIDE_LINES && start > 0; ++line)
        start = text.first(start - 1).lastIndexOf(u'\n') + 1;
    // Gives back lines from the top of the shared end: the newline found ends its first line, and
    // what follows is the new tail. Without a newline the last line is given back too and the tail
    // is 0.
    for (int line = 0; line < SLIDE_LINES && tail > 0; ++line) {
        const qsizetype at = text.indexOf(u'\n', text.size() - tail);
        tail = at < 0 ? 0 : text.size() - at - 1;
    }
    return {start, tail};
}

// What the hunk callback receives through libgit2's payload pointer: the marks to fill, and the
// number of lines cut from the front, since hunk positions count from the cut.
struct HunkTarget {
    LineMarks* marks;
    int lines_before;
};

}  // namespace

LineMarks line_marks(const QString& base, const QString& text)
{
    // One mark per line, where n newlines make n + 1 lines; even an empty text has one.
    LineMarks marks(text.count(u'\n') + 1, 0);
    if (!git_library_init())
        return marks;
    const auto [start, tail] = common_line_ends(base, text);
    // Both cuts fall at line starts, so the conversion to UTF-8 cannot split a surrogate pair.
    const QByteArray old_bytes = QStringView(base).sliced(start, base.size() - start - tail).toUtf8();
    const QByteArray new_bytes = QStringView(text).sliced(start, text.size() - start - tail).toUtf8();
    // Counting in `text` is enough, because the part cut from the front is the same in both.
    HunkTarget target{&marks, int(QStringView(text).first(start).count(u'\n'))};
    // No context lines: a hunk then covers changed lines alone and mark_hunk can mark its whole
    // range. With context, unchanged neighbours would be marked too.
    git_diff_options options = base_options(0);
    options.flags |= GIT_DIFF_FORCE_TEXT;
    // A C callback cannot capture, so its state travels in the payload. Returning 0 lets the diff
    // go on to the next hunk.
    const auto on_hunk = [](const git_diff_delta*, const git_diff_hunk* hunk, void* payload) -> int {
        const auto* target = static_cast<HunkTarget*>(payload);
        git_diff_hunk placed = *hunk;
        placed.new_start += target->lines_before;
        placed.old_start += target->lines_before;
        mark_hunk(*target->marks, placed);
        return 0;
    };
    git_diff_buffers(old_bytes.constData(), size_t(old_bytes.size()), nullptr, new_bytes.constData(),
                     size_t(new_bytes.size()), nullptr, &options, nullptr, nullptr, on_hunk, nullptr, &target);
    return marks;
}

bool has_marks(const LineMarks& marks)
{
    return std::any_of(marks.begin(), marks.end(), [](quint8 mark) { return mark != 0; });
}

// Sets `kind` ahead of each step to what a failure of that step means, so an early return already
// carries the right answer. The default kind stays when no repository holds the file.
HeadText head_text(const QString& file, const QString& encoding)
{
    HeadText result;
    git_owned::Repository repository;
    QString work;
    if (!open_around(file, repository, &work))
        return result;
    const std::optional<QString> relative = relative_in(work, file);
    if (!relative || relative->isEmpty())
        return result;
    const QByteArray path = relative->toUtf8();
    int ignored = 0;
    // Ignore rules come first: a path that matches them is reported as Ignored before HEAD's tree
    // is looked at.
    if (git_status_should_ignore(&ignored, repository, path.constData()) == 0 && ignored) {
        result.kind = HeadText::Kind::Ignored;
        return result;
    }
    result.kind = HeadText::Kind::NotCommitted;
    git_owned::Object tree;
    // Fails on a branch without commits, where no file can be committed yet.
    if (git_revparse_single(tree.out(), repository, "HEAD^{tree}") != 0)
        return result;
    git_owned::TreeEntry entry;
    if (git_tree_entry_bypath(entry.out(), reinterpret_cast<git_tree*>(tree.get()), path.constData()) != 0)
        return result;
    result.kind = HeadText::Kind::Undecodable;
    git_owned::Blob blob;
    // A folder or a submodule has a tree entry but no blob, so it ends here as Undecodable.
    if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB || git_blob_lookup(blob.out(), repository, git_tree_entry_id(entry)) != 0)
        return result;
    const QByteArray bytes(static_cast<const char*>(git_blob_rawcontent(blob)), qsizetype(git_blob_rawsize(blob)));
    // Strict decoding gives nothing when the bytes do not fit the encoding, so the caller does not
    // compare its text with a garbled base.
    std::optional<QString> text = decode_strict(bytes, encoding);
    if (!text)
        return result;
    result.kind = HeadText::Kind::Committed;
    result.text = std::move(*text);
    return result;
}

UnifiedDiff diff_against_head(const QString& work_folder, const QStringList& paths, const QString& encoding)
{
    UnifiedDiff result;
    git_owned::Repository repository;
    QString work;
    if (!open_around(work_folder, repository, &work)) {
        result.error = QStringLiteral("Not in a Git repository: %1").arg(work_folder);
        return result;
    }
    QStringList pathspec;
    for (const QString& path : paths) {
        const std::optional<QString> relative = relative_in(work, path);
        if (!relative) {
            result.error = QStringLiteral("Outside the repository: %1").arg(path);
            return result;
        }
        if (relative->isEmpty()) {
            // The working folder itself: everything.
            pathspec.clear();
            // An empty list means no restriction, both for selected() and for libgit2, so the
            // remaining paths no longer matter.
            break;
        }
        pathspec.append(*relative);
    }
    git_owned::Index index;
    if (git_repository_index(index.out(), repository) != 0) {
        result.error = git_error_text();
        return result;
    }
    QSet<QString> conflicted;
    // Conflicted files come first in the output, and their names are kept so that the loop over
    // the deltas can leave them out.
    QByteArray out = conflict_sections(repository, index, pathspec, &conflicted);

    // No commit yet: everything is compared with an empty tree.
    git_owned::Object tree;
    git_revparse_single(tree.out(), repository, "HEAD^{tree}");
    std::vector<QByteArray> spec_bytes;
    std::vector<char*> spec_pointers;
    for (const QString& spec : pathspec) {
        spec_bytes.push_back(spec.toUtf8());
        // The pointer leads to the heap buffer of the bytes, which stays where it is when the
        // vector grows. Both vectors must live until the diff has been made.
        spec_pointers.push_back(spec_bytes.back().data());
    }
    git_diff_options options = base_options(3);
    // Selected names are paths, never patterns: a file named "*.c" is that file alone.
    options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_SHOW_UNTRACKED_CONTENT |
                     GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    options.pathspec.strings = spec_pointers.data();
    options.pathspec.count = spec_pointers.size();
    git_owned::Diff diff;
    // Compares HEAD's tree with the working files and takes the index into account, so staged and
    // unstaged changes appear together as one diff.
    if (git_diff_tree_to_workdir_with_index(diff.out(), repository, reinterpret_cast<git_tree*>(tree.get()), &options) != 0) {
        result.error = git_error_text();
        return result;
    }
    const size_t deltas = git_diff_num_deltas(diff);
    for (size_t at = 0; at < deltas; ++at) {
        const git_diff_delta* delta = git_diff_get_delta(diff, at);
        const char* name = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
        // conflict_sections has already dealt with these files; without this test they could
        // appear twice.
        if (delta->status == GIT_DELTA_CONFLICTED || (name && conflicted.contains(QString::fromUtf8(name))))
            continue;
        git_owned::Patch patch;
        // One patch that cannot be made ends the whole call with its error, so a partial diff is
        // not passed off as the full one.
        if (git_patch_from_diff(patch.out(), diff, at) != 0) {
            result.error = git_error_text();
            return result;
        }
        out += patch_bytes(patch);
    }
    result.ok = true;
    result.text = decode_for_display(out, encoding);
    return result;
}

// Compares HEAD's file with text from memory instead of the file on disk. The text is encoded
// first, because the comparison is by bytes: in another encoding, unchanged lines with non-ASCII
// letters would show as changed.
UnifiedDiff diff_text_against_head(const QString& file, const QString& text, const QString& encoding)
{
    UnifiedDiff result;
    git_owned::Repository repository;
    QString work;
    std::optional<QString> relative;
    if (open_around(file, repository, &work))
        relative = relative_in(work, file);
    // `relative` is empty both when no repository was found and when the file lies outside its
    // working folder, so the two share one message.
    if (!relative || relative->isEmpty()) {
        result.error = QStringLiteral("Not in a Git repository: %1").arg(file);
        return result;
    }
    QString encode_error;
    // Fails when the text holds a character the encoding cannot express; there are then no bytes
    // to compare.
    const std::optional<QByteArray> bytes = encode_text(text, encoding, &encode_error);
    if (!bytes) {
        result.error = encode_error;
        return result;
    }
    const QByteArray path = relative->toUtf8();
    git_owned::Object tree;
    git_owned::TreeEntry entry;
    git_owned::Blob blob;
    // When a step fails, the blob stays null and counts as empty, so a file that HEAD does not
    // have shows as wholly added.
    if (git_revparse_single(tree.out(), repository, "HEAD^{tree}") == 0 &&
        git_tree_entry_bypath(entry.out(), reinterpret_cast<git_tree*>(tree.get()), path.constData()) == 0 &&
        git_tree_entry_type(entry) == GIT_OBJECT_BLOB)
        git_blob_lookup(blob.out(), repository, git_tree_entry_id(entry));
    git_diff_options options = base_options(3);
    git_owned::Patch patch;
    if (git_patch_from_blob_and_buffer(patch.out(), blob, path.constData(), bytes->constData(), size_t(bytes->size()),
                                       path.constData(), &options) != 0) {
        result.error = git_error_text();
        return result;
    }
    result.ok = true;
    result.text = decode_for_display(patch_bytes(patch), encoding);
    return result;
}

// Follows the line counts of the hunk headers instead of judging lines by their first characters
// alone. A removed line "-- x" reads "--- x" in the diff, which looks like a file header; while
// the hunk still expects lines, it is rightly classed as removed.
QVector<DiffLineKind> diff_line_kinds(QStringView diff)
{
    // The two groups capture the line counts: "@@ -10,3 +12,4 @@" gives 3 old and 4 new lines.
    static const QRegularExpression hunk_header(QStringLiteral("^@@ -\\d+(?:,(\\d+))? \\+\\d+(?:,(\\d+))? @@"));
    QVector<DiffLineKind> kinds;
    // Lines of the current hunk still to come on each side.
    qint64 old_left = 0;
    qint64 new_left = 0;
    // The result has one kind for each piece of the split, including the empty one after a final
    // newline, so indexes match the line numbers of the text.
    for (QStringView line : diff.split(u'\n')) {
        if (old_left > 0 || new_left > 0) {
            if (line.startsWith(u'+')) {
                kinds.append(DiffLineKind::Added);
                --new_left;
                continue;
            }
            if (line.startsWith(u'-')) {
                kinds.append(DiffLineKind::Removed);
                --old_left;
                continue;
            }
            // A context line uses up one line on both sides. An empty line is taken as one whose
            // leading blank is gone.
            if (line.startsWith(u' ') || line.isEmpty()) {
                kinds.append(DiffLineKind::Context);
                --old_left;
                --new_left;
                continue;
            }
            if (line.startsWith(u'\\')) {
                kinds.append(DiffLineKind::Note);
                continue;
            }
            // Counts that do not add up: read on as outside a hunk.
            old_left = new_left = 0;
        }
        const QRegularExpressionMatch match = hunk_header.match(line);
        if (match.hasMatch()) {
            // A missing count means one line.
            old_left = match.capturedLength(1) ? match.capturedView(1).toLongLong() : 1;
            // "@@ -5 +5,2 @@" expects 1 old and 2 new lines. A count of 0 is kept as 0, as for the
            // old side of a new file.
            new_left = match.capturedLength(2) ? match.capturedView(2).toLongLong() : 1;
            kinds.append(DiffLineKind::Hunk);
            continue;
        }
        static const char* const file_headers[] = {"diff ", "index ", "--- ", "+++ ", "new file", "deleted file",
                                                   "old mode", "new mode", "similarity", "rename ", "Binary files"};
        // Reached outside hunks only, so these prefixes cannot be mistaken for content. Whatever
        // matches none of them, such as a conflict heading, becomes a note.
        const bool header = std::any_of(std::begin(file_headers), std::end(file_headers),
                                        [&](const char* prefix) { return line.startsWith(QLatin1String(prefix)); });
        kinds.append(header ? DiffLineKind::File : DiffLineKind::Note);
    }
    return kinds;
}

}  // namespace tavri
