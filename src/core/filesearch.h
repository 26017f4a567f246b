#pragma once
// Searching every file under a folder for a query, as "find in files" does: plain text or a
// regular expression (see textsearch.h), files chosen by name patterns. Runs on a worker thread:
// it takes plain values, reports each file with matches through a callback and stops when asked.
//
// Skipped: ".git" folders, symbolic links (a link to a folder above would loop, and a link to a
// file inside the tree would list it twice), binary files (a NUL byte in the first block, as an
// editor tab tells them), files over the size bound, and anything that is no regular file (a FIFO
// would block the read). Files are read as UTF-8.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "textload.h"
#include "textsearch.h"

namespace tavri {

struct FileSearchQuery {
    QString root;
    QString query;
    SearchOptions options;
    // Wildcards ("*.cpp", "test_?.py"). A file is searched when its name matches an include
    // pattern (any file when there are none) and neither its name nor the name of a folder on the
    // way to it matches an exclude pattern. A pattern with a "/" is matched against the path
    // below the root instead.
    QStringList include;
    QStringList exclude;
    qint64 size_limit = 16 * 1024 * 1024;
    // The search stops after this many lines found (0: no bound), so a query that matches
    // everywhere cannot fill the memory.
    int line_limit = 20000;
};

// One line with matches: where it is and what it shows.
struct LineMatch {
    // Counted from 0, like the editor's blocks.
    int line = 0;
    // The first match: its column (UTF-16 units from the line's start) and length.
    int column = 0;
    int length = 0;
    // The line, or the part of a long line around the first match, and where that part begins.
    QString excerpt;
    int excerpt_start = 0;
    // The matches inside the excerpt, as (start in the excerpt, length).
    std::vector<std::pair<int, int>> highlights;
};

struct FileMatches {
    // Absolute, with "/" separators.
    QString path;
    std::vector<LineMatch> lines;
};

struct FileSearchSummary {
    int files_searched = 0;
    int files_matched = 0;
    int lines = 0;
    int skipped_binary = 0;
    int skipped_large = 0;
    int unreadable = 0;
    bool cancelled = false;
    // The line bound was reached: more lines may match.
    bool truncated = false;
    // Why nothing could be searched (an invalid expression, a root that is no folder).
    QString error;
};

// Splits a pattern field ("*.cpp, *.h;Makefile") into its patterns.
QStringList split_patterns(const QString& field);

// Searches the files under `query.root`, in name order, folder by folder. `found` is called on
// the calling thread for each file with matches; `cancel` is read between files and within
// large ones.
FileSearchSummary search_files(const FileSearchQuery& query, const std::atomic_bool& cancel,
                               const std::function<void(FileMatches&&)>& found);

// The lines of `text` (a whole file's bytes) that match: what search_files reports for a file.
// Exposed so the quick path for plain queries can be checked against the expression path.
std::vector<LineMatch> search_bytes(const QByteArray& text, const QString& query, SearchOptions options,
                                    int line_limit = 0, bool use_expression = false);

}  // namespace tavri
