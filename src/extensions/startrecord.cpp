#include "startrecord.h"

#include "fileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <memory>

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

namespace tavri::ext::start_record {

namespace {

const QString PREFIX = QStringLiteral("extension-start-");
constexpr qint64 LARGEST = 64 * 1024;

struct State {
    QString path;
    qint64 pid = 0;
    QString started;
    Record record;
    QStringList skipped;
    // The extensions whose code runs now, innermost last (one's callback may call another's).
    QStringList running;
    QByteArray written;
    qint64 length = 0;  // of the file, padding included
    // Kept open from the first write to the last: each later write is one write at its start.
    std::unique_ptr<QFile> file;
};
State& state()
{
    static State current;
    return current;
}

qint64 own_pid()
{
    return QCoreApplication::applicationPid();
}

// When the process `pid` started, as the system counts it; empty where that cannot be read. With
// the id it tells a live start from another process that took the id of a dead one.
QString start_time(qint64 pid)
{
#if defined(__linux__)
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.read(4096);
    // The fields after the command name, which is in parentheses and may hold blanks.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // starttime is field 22 of the line, the 20th after the name.
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
#else
    Q_UNUSED(pid);
    return {};
#endif
}

bool alive(qint64 pid, const QString& started)
{
    if (pid <= 0)
        return false;
#if !defined(_WIN32)
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
#endif
    return started.isEmpty() || start_time(pid) == started;
}

void write_record()
{
    State& current = state();
    if (current.path.isEmpty())
        return;
    const QByteArray text = format(current.pid, current.started, current.record).toUtf8();
    if (text == current.written)
        return;
    // One write over the start of the file, no longer than a page: a process that dies leaves the
    // old record or the new one, never a mix. A shorter record is padded with line ends, which
    // reading skips. (A temporary file renamed over it cost a start some milliseconds.)
    QByteArray bytes = text;
    if (bytes.size() < current.length)
        bytes.append(QByteArray(current.length - bytes.size(), '\n'));
    if (!current.file) {
        current.file = std::make_unique<QFile>(current.path);
        if (!current.file->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
            current.file.reset();
            return;
        }
    }
    if (current.file->seek(0) && current.file->write(bytes) == bytes.size()) {
        current.written = text;
        current.length = bytes.size();
    }
}

}  // namespace

QString format(qint64 pid, const QString& started, const Record& record)
{
    QString text = QStringLiteral("pid %1\nstarted %2\n").arg(pid).arg(started);
    for (const QString& name : record.ran)
        text += (record.user.contains(name) ? QStringLiteral("user ") : QStringLiteral("builtin ")) + name
              + QLatin1Char('\n');
    if (!record.running.isEmpty())
        text += QStringLiteral("running ") + record.running + QLatin1Char('\n');
    return text;
}

bool parse(const QByteArray& text, qint64* pid, QString* started, Record* record)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("pid ")))
        return false;
    bool number = false;
    *pid = lines.first().mid(4).toLongLong(&number);
    if (!number)
        return false;
    *record = {};
    started->clear();
    for (const QString& line : lines.mid(1)) {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("started"))
            *started = rest;
        else if (word == QLatin1String("running"))
            record->running = rest;
        else if ((word == QLatin1String("user") || word == QLatin1String("builtin")) && !rest.isEmpty()) {
            record->ran.append(rest);
            if (word == QLatin1String("user"))
                record->user.append(rest);
        }
    }
    return true;
}

QStringList to_skip(const Record& record)
{
    QStringList names = record.user;
    if (!record.running.isEmpty() && !names.contains(record.running))
        names.append(record.running);
    return names;
}

QStringList begin_record(const QString& config_folder)
{
    State& current = state();
    current = State{};
    const QDir folder(config_folder);
    // Filtered by hand: a name filter is compiled to a regular expression, which cost the start
    // about a millisecond.
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!info.fileName().startsWith(PREFIX))
            continue;
        // The process id is in the name, so a half-written temporary file is judged like the rest.
        const qint64 named = info.fileName().mid(PREFIX.size()).section(QLatin1Char('.'), 0, 0).toLongLong();
        qint64 pid = named;
        QString started;
        Record record;
        const auto text = read_regular_file(info.filePath(), LARGEST);
        const bool readable = text && parse(*text, &pid, &started, &record);
        if (alive(named, started) && named != own_pid())
            continue;
        if (readable)
            for (const QString& name : to_skip(record))
                if (!current.skipped.contains(name))
                    current.skipped.append(name);
        QFile::remove(info.filePath());
    }
    current.pid = own_pid();
    current.started = start_time(current.pid);
    current.path = folder.filePath(PREFIX + QString::number(current.pid));
    write_record();
    return current.skipped;
}

const QStringList& skipped()
{
    return state().skipped;
}

void entering(const QString& name, bool user)
{
    State& current = state();
    if (current.path.isEmpty())
        return;
    if (!current.record.ran.contains(name))
        current.record.ran.append(name);
    if (user && !current.record.user.contains(name))
        current.record.user.append(name);
    current.running.append(name);
    current.record.running = name;
    write_record();
}

void left_extension()
{
    State& current = state();
    if (current.path.isEmpty())
        return;
    if (!current.running.isEmpty())
        current.running.removeLast();
    current.record.running = current.running.isEmpty() ? QString() : current.running.last();
    write_record();
}

void finish()
{
    State& current = state();
    current.skipped.clear();
    if (current.path.isEmpty())
        return;
    current.file.reset();
    QFile::remove(current.path);
    current.path.clear();
}

QString record_path()
{
    return state().path;
}

}  // namespace tavri::ext::start_record
