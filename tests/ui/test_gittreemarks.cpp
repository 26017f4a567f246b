// The file tree's Git marks in the window: colours, letters and faded entries from the states of
// the project's repository, following saves and commits made elsewhere.
#include "editortab.h"
#include "filetree.h"
#include "gitcli.h"
#include "gitcolors.h"
#include "gitlinemarker.h"
#include "gittreedecoration.h"
#include "idewindow.h"
#include "settings.h"
#include "tavritest.h"

#include <QFileSystemModel>

using tavri::test::git;
using tavri::test::line_marks_text;
using tavri::test::write_file;
using Repository = tavri::test::TestRepository;

class TestGitTreeMarks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        auto settings = tavri::open_group(QStringLiteral("Settings"));
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        settings->setValue(QStringLiteral("Language"), QStringLiteral("en"));
        settings->setValue(QStringLiteral("Autosave"), 0);
    }

    // The tree's marks: colours and faded entries from the states of the project's repository,
    // read again after a save and after a commit made by another program.
    void tree_marks_follow_the_repository()
    {
        Repository repo;
        QVERIFY(repo.make({{"a.txt", "a\n"}, {"dir/b.txt", "b\n"}, {"same.txt", "same\n"}, {".gitignore", "*.log\n"}}));
        write_file(repo.file("dir/b.txt"), "b changed\n");
        write_file(repo.file("new.txt"), "new\n");
        write_file(repo.file("x.log"), "log\n");
        IdeWindow window;
        GitTreeMarks* marks = window.file_tree()->git_marks;
        auto delegate = qobject_cast<GitTreeDelegate*>(window.file_tree()->itemDelegate());
        QVERIFY(delegate);
        window.file_tree()->root_at(repo.path());
        const auto text_colour = [&](const QString& name) {
            return delegate->style_of(window.file_tree()->files->index(repo.file(name))).palette.color(QPalette::Text);
        };
        QTRY_COMPARE(marks->mark_of(repo.file("dir/b.txt")), tavri::TreeMark::Modified);
        QCOMPARE(text_colour("dir/b.txt"), tavri::git_colors::changed());
        QCOMPARE(text_colour("dir"), tavri::git_colors::changed());
        QCOMPARE(text_colour("new.txt"), tavri::git_colors::added());
        QCOMPARE(marks->mark_of(repo.file("x.log")), tavri::TreeMark::Ignored);
        QVERIFY(text_colour("x.log").alphaF() < 0.6);
        const QColor plain = window.file_tree()->palette().color(QPalette::Text);
        QCOMPARE(text_colour("same.txt"), plain);
        QCOMPARE(text_colour("a.txt"), plain);

        // A save marks the file.
        window.add_tab(repo.file("a.txt"));
        EditorTab* tab = window.current_editor();
        QVERIFY(tab);
        tab->moveCursor(QTextCursor::End);
        QTest::keyClicks(tab, "more");
        QVERIFY(window.save_file(tab));
        QTRY_COMPARE(marks->mark_of(repo.file("a.txt")), tavri::TreeMark::Modified);
        auto marker = tab->findChild<GitLineMarker*>();
        QVERIFY(marker);
        QTRY_COMPARE(line_marks_text(marker->marks()), QStringLiteral(".A"));

        // A commit from a shell: the tree's marks go, and the gutter compares with the new commit.
        bool ok = false;
        git(repo.path(), {"commit", "-qam", "second"}, &ok);
        QVERIFY(ok);
        QTRY_COMPARE(marks->mark_of(repo.file("a.txt")), tavri::TreeMark::None);
        QTRY_COMPARE(marks->mark_of(repo.file("dir/b.txt")), tavri::TreeMark::None);
        QCOMPARE(marks->mark_of(repo.file("new.txt")), tavri::TreeMark::New);
        QTRY_COMPARE(line_marks_text(marker->marks()), QStringLiteral(".."));

        // Closing the project leaves the tree unmarked.
        window.file_tree()->root_at(QString());
        QTRY_VERIFY(marks->marks().isEmpty());
    }

};

TAVRI_TEST_MAIN(TestGitTreeMarks)
#include "test_gittreemarks.moc"
