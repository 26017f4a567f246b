#pragma once
// The git command line, for making repositories in shapes a test needs and for looking at what
// Tavri did to them through a client other than the one under test.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavri::test {

// Runs git in `folder` with `arguments` and `input` on its standard input; its standard output
// without the final line end. `ok` tells whether it exited with 0.
QString git(const QString& folder, const QStringList& arguments, bool* ok = nullptr, const QByteArray& input = {});
// A new repository in `folder` (made when missing) on branch "master", with an identity of its
// own; false when git failed.
bool make_git_repository(const QString& folder);

}  // namespace tavri::test
