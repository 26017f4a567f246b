#pragma once
// The git command line, for making repositories in shapes a test needs and for looking at what
// Tavri did to them through a client other than the one under test.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "gitlinediff.h"

namespace tavri::test {

// Runs git in `folder` with `arguments` and `input` on its standard input; its standard output
// without the final line end. `ok` tells whether it exited with 0.
QString git(const QString& folder, const QStringList& arguments, bool* ok = nullptr, const QByteArray& input = {});
// A new repository in `folder` (made when missing) on branch "master", with an identity of its
// own; false when git failed.
bool make_git_repository(const QString& folder);

// A repository in a fresh temporary folder: make() writes `files` and commits them (none: no commit).
struct TestRepository {
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/repo"); }
    QString file(const QString& name) const { return path() + u'/' + name; }
    bool make(const QList<QPair<QString, QByteArray>>& files);
    QString cli(const QStringList& arguments) const { return git(path(), arguments); }
};

// Line marks as one character per line: '.' none, 'A' added, 'C' changed, '^' removed above,
// 'v' removed below.
QString line_marks_text(const tavri::LineMarks& marks);

}  // namespace tavri::test
