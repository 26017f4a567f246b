#pragma once
// What a start has run of the extensions, kept in a file of the configuration folder until the
// window is up and answering. A start that crashes or is killed before then leaves its file
// behind; the next start skips the extensions it names, so one bad extension cannot end every
// start. Each process has a file of its own ("extension-start-" and its process id), so a start
// beside a running one never takes the other's file for a failed start.
#include <QString>
#include <QStringList>

namespace tavri::ext::start_record {

// What one file says: the extensions whose code ran, those of them from the user's folder, and the
// one whose code was running when the file was last written (empty between calls).
struct Record {
    QStringList ran;
    QStringList user;
    QString running;
};

QString format(qint64 pid, const QString& started, const Record& record);
// False when `text` is not a record.
bool parse(const QByteArray& text, qint64* pid, QString* started, Record* record);
// What to skip after a failed start: the user extensions that ran, and the one that was running
// (a built-in one too: it hung or crashed that start).
QStringList to_skip(const Record& record);

// Reads and removes the files that ended starts left in `config_folder`, then begins this start's
// record there. Returns the extensions to skip at this start.
QStringList begin_record(const QString& config_folder);
// The extensions this start skips, as begin_record returned them.
const QStringList& skipped();
// Extension code of `name` starts or stops running; written at once while the record is open.
void entering(const QString& name, bool user);
void left_extension();
// The window is up: the record is removed and nothing more is written; skipped() is emptied.
void finish();
// The path of this process's record; empty when none is open.
QString record_path();

}  // namespace tavri::ext::start_record
