#pragma once
// Reading a file into an editor's text: strict decoding in the chosen encoding, line breaks made
// "\n", and what the editor must know about the result. Plain values in and out, so it runs on a
// worker thread while the window stays responsive.
#include "textfingerprint.h"

#include <QByteArrayView>
#include <QString>
#include <atomic>

namespace tavri {

struct LoadedText {
    enum class Outcome { Loaded, Undecodable, Failed, Cancelled };
    Outcome outcome = Outcome::Failed;
    // The decoded text with every "\r\n" and lone "\r" made "\n", and the characters named in
    // `altered` made "\n" as a text document would; empty unless Loaded.
    QString text;
    TextFingerprint fingerprint;
    // Lines of `text` (line breaks + 1).
    qsizetype line_count = 0;
    // Why the file could not be read (Failed), naming the file.
    QString error;
    // Characters a text document cannot keep inside a line (it makes each a line break), named
    // for the user; empty for almost every file.
    QString altered;
    // The file's size and modification time (ms since the epoch) as read; -1 when unknown.
    qint64 disk_size = -1;
    qint64 disk_mtime_ms = -1;
};

// The first block of a file: a NUL byte in it marks the file as binary, never loaded as text.
constexpr qint64 BINARY_PROBE_SIZE = 64 * 1024;
// Files above this size are opened only after the user agrees: the text takes twice the bytes.
constexpr qint64 LARGE_TEXT_FILE_SIZE = 128 * 1024 * 1024;

// True when the first block of `data` holds a NUL byte and `encoding` is not one in which text
// holds NUL bytes (UTF-16, UTF-32).
bool looks_binary(QByteArrayView first_block, const QString& encoding);
// looks_binary for the first block of `file`; false when it cannot be read.
bool file_looks_binary(const QString& file, const QString& encoding);

// Why `file` cannot become an editor's text before anything is read (it is missing, not a regular
// file, unreadable, or `encoding` is unknown); empty when reading may start. Cheap: no content read.
QString text_file_problem(const QString& file, const QString& encoding);

// Reads and decodes `file`. A binary file (see looks_binary) is Undecodable after its first block. `cancel`, when given and set, stops the work between steps
// (Outcome::Cancelled). Without `with_fingerprint` the fingerprint is left for the caller to take
// (it can be computed while the text is already being shown).
LoadedText load_text_file(const QString& file, const QString& encoding, const std::atomic_bool* cancel = nullptr,
                          bool with_fingerprint = true);

// The characters of `text` that a text document cannot hold inside a line, named for the user.
QString unkeepable_characters(QStringView text);

}  // namespace tavri
