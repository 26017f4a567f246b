/*
 * Runs the git command line as a child process and builds small repositories with it. The helpers
 * that make repositories go through git(), which blocks until the process ends and tells failure
 * only through `ok`, and they stop at the first command that fails. TestRepository::make() relies
 * on make_git_repository() having put an identity into the repository's own config, since a commit
 * needs an author.
 */
#include "gitcli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace tavri::test {

QString git(const QString& folder, const QStringList& arguments, bool* ok, const QByteArray& input)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the test's own settings count, never the machine's.
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    // A git that cannot start leaves `finished` false here, and nothing is written to it. Closing
    // the write channel gives git its end of file; a command reading standard input would
    // otherwise wait until the 60 seconds ran out.
    bool finished = process.waitForStarted(30000);
    if (finished) {
        process.write(input);
        process.closeWriteChannel();
        finished = process.waitForFinished(60000);
    }
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Only one line end goes: "a\n\n" comes back as "a\n".
    if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    return output;
}

bool make_git_repository(const QString& folder)
{
    QDir().mkpath(folder);
    bool ok = false;
    git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("master")}, &ok);
    if (!ok)
        return false;
    git(folder, {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Test User")}, &ok);
    if (ok)
        git(folder, {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("test@example.invalid")}, &ok);
    return ok;
}

bool TestRepository::make(const QList<QPair<QString, QByteArray>>& files)
{
    if (!make_git_repository(path()))
        return false;
    for (const auto& [name, bytes] : files) {
        QDir().mkpath(QFileInfo(file(name)).absolutePath());
        QFile out(file(name));
        // A short write counts as failure too. `out` closes at the end of each pass, so its
        // buffered bytes are in the file before "git add" reads it.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return false;
    }
    bool ok = true;
    if (!files.isEmpty()) {
        git(path(), {QStringLiteral("add"), QStringLiteral("-A")}, &ok);
        if (ok)
            git(path(), {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("first")}, &ok);
    }
    return ok;
}

QString line_marks_text(const tavri::LineMarks& marks)
{
    QString text;
    // A line with several marks still gives one character, and the first test that matches wins:
    // one both added and with a removal above it reads 'A'.
    for (quint8 mark : marks)
        text += mark & tavri::LINE_ADDED           ? u'A'
                : mark & tavri::LINE_CHANGED       ? u'C'
                : mark & tavri::LINE_REMOVED_ABOVE ? u'^'
                : mark & tavri::LINE_REMOVED_BELOW ? u'v'
                                                   : u'.';
    return text;
}

}  // namespace tavri::test
