#pragma once
// What changed against the last commit, line by line and as a unified diff, on libgit2. Plain
// values in and out and a repository handle of their own, so every call runs on a worker thread.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

namespace tavri {

// The marks of one line of an editor's text; a line can carry a removal mark beside another.
enum LineMark : quint8 {
    LINE_ADDED = 1,
    LINE_CHANGED = 2,
    // Lines of the commit were removed just above this line.
    LINE_REMOVED_ABOVE = 4,
    // Lines were removed below this line, the last one (nothing follows to mark).
    LINE_REMOVED_BELOW = 8,
};
// One entry per line of the text ("\n" separated, so a text ending in "\n" has an empty last line).
using LineMarks = QVector<quint8>;

// The marks of `text` against `base`, found as `git diff` finds them (no context, the indent
// heuristic): a hunk that only adds marks its lines added, one that only removes marks the line
// after the gap (or the last line), any other marks its new lines changed.
LineMarks line_marks(const QString& base, const QString& text);
// True when some line carries a mark.
bool has_marks(const LineMarks& marks);

// A file's text in the last commit of the repository it lies in.
struct HeadText {
    enum class Kind {
        // Not inside a working folder (or Git cannot be used).
        NoRepository,
        // Inside one, but ignored: it has no history to compare with.
        Ignored,
        // Tracked by no commit yet (new, or the repository has no commit): all of it is new.
        NotCommitted,
        Committed,
        // The committed bytes are no text in the encoding (or not a file): nothing to compare.
        Undecodable,
    };
    Kind kind = Kind::NoRepository;
    // Committed: the text decoded strictly in the encoding, line breaks as committed.
    QString text;
};
// Finds the repository around `file` (searching upward from its folder) and reads the file's
// blob in HEAD.
HeadText head_text(const QString& file, const QString& encoding);

struct UnifiedDiff {
    bool ok = false;
    // The diff, as `git diff HEAD` prints it; empty when nothing changed.
    QString text;
    // Why there is no diff (not in a repository, unreadable); empty when ok.
    QString error;
};
// The changes of `paths` (files or folders, full paths; the working folder itself for
// everything) in the working tree against HEAD, in the repository around `work_folder`. Untracked
// files show as new files, ignored ones not at all. A conflicted file shows both sides: the
// version of the current branch ("ours", index stage 2) against the merged one ("theirs", stage
// 3). Contents are decoded in `encoding` where they can be, as UTF-8 otherwise.
UnifiedDiff diff_against_head(const QString& work_folder, const QStringList& paths, const QString& encoding);
// The change of `file` if `text` (an editor's text not yet saved) were written in `encoding`.
UnifiedDiff diff_text_against_head(const QString& file, const QString& text, const QString& encoding);

// What a line of a unified diff is, for colouring.
enum class DiffLineKind { File, Hunk, Added, Removed, Context, Note };
// The kind of every line of `diff` ("\n" separated). Lines inside a hunk are read by the hunk's
// counts, so a removed line "-- x" is never taken for a "--- " file header.
QVector<DiffLineKind> diff_line_kinds(QStringView diff);

}  // namespace tavri
