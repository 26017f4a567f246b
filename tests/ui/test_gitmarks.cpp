// Changes against the last commit in the editor's gutter and in the diff window, on real
// repositories in temporary folders.
#include "diffwindow.h"
#include "editortab.h"
#include "filetree.h"
#include "gitcli.h"
#include "gitcolors.h"
#include "gitlinemarker.h"
#include "idewindow.h"
#include "linenumberarea.h"
#include "settings.h"
#include "tabwidget.h"
#include "mnemonics.h"
#include "tavritest.h"
#include "treeview.h"

#include <QSignalSpy>

#include <QMenuBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <memory>

using tavri::test::git;
using tavri::test::write_file;
using Repository = tavri::test::TestRepository;
using tavri::test::line_marks_text;

namespace {

QList<DiffWindow*> diff_windows()
{
    QList<DiffWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto window = qobject_cast<DiffWindow*>(widget); window && window->isVisible())
            found.append(window);
    return found;
}

void close_diff_windows()
{
    for (DiffWindow* window : diff_windows())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The colour of the gutter's change strip beside line `line` (counted from 0).
QColor strip_colour(EditorTab& tab, int line)
{
    const QImage image = tab.line_num->grab().toImage();
    const QRect row = tab.cursorRect(QTextCursor(tab.document()->findBlockByNumber(line)));
    return image.pixelColor(2 * image.devicePixelRatio(), (row.center().y()) * image.devicePixelRatio());
}

}  // namespace

class TestGitMarks : public QObject {
    Q_OBJECT

    std::unique_ptr<QSettings> settings;

    std::unique_ptr<EditorTab> open_tab(const QString& file)
    {
        auto tab = std::make_unique<EditorTab>(file);
        tab->resize(400, 300);
        tab->show();
        new GitLineMarker(tab.get());
        return tab;
    }

private Q_SLOTS:
    void init()
    {
        settings = tavri::open_group(QStringLiteral("Settings"));
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        settings->setValue(QStringLiteral("Language"), QStringLiteral("en"));
        settings->setValue(QStringLiteral("Autosave"), 0);
    }
    void cleanup() { close_diff_windows(); }

    // The gutter list follows what is typed, a moment after the last key.
    void gutter_marks_follow_typing()
    {
        Repository repo;
        QVERIFY(repo.make({{"a.py", "one\ntwo\nthree\nfour\n"}}));
        write_file(repo.file("a.py"), "one\nTWO\nthree\nfour\n");
        auto tab = open_tab(repo.file("a.py"));
        QTRY_COMPARE(line_marks_text(tab->line_num->change_marks()), QStringLiteral(".C..."));
        QCOMPARE(strip_colour(*tab, 1), tavri::git_colors::changed());
        QVERIFY(strip_colour(*tab, 0) != tavri::git_colors::changed());

        // A new last line, typed.
        tab->moveCursor(QTextCursor::End);
        QTest::keyClicks(tab.get(), "five");
        QTRY_COMPARE(line_marks_text(tab->line_num->change_marks()), QStringLiteral(".C..A"));
        QCOMPARE(strip_colour(*tab, 4), tavri::git_colors::added());

        // The first line removed: marked on the line that follows the gap.
        tab->setPlainText(QStringLiteral("two\nthree\nfour\n"));
        QTRY_COMPARE(line_marks_text(tab->line_num->change_marks()), QStringLiteral("^..."));

        // Typed back as it was committed: no marks at all.
        tab->setPlainText(QStringLiteral("one\ntwo\nthree\nfour\n"));
        QTRY_COMPARE(line_marks_text(tab->line_num->change_marks()), QStringLiteral("....."));
    }

    // What there is to compare with: a new file is all new, an ignored one or one outside any
    // repository has nothing; a commit made elsewhere is taken on refresh.
    void gutter_base_follows_the_repository()
    {
        Repository repo;
        QVERIFY(repo.make({{"a.txt", "a\n"}, {".gitignore", "*.log\n"}}));
        write_file(repo.file("new.txt"), "n1\nn2\n");
        write_file(repo.file("x.log"), "l1\nl2\n");
        auto fresh = open_tab(repo.file("new.txt"));
        QTRY_COMPARE(line_marks_text(fresh->line_num->change_marks()), QStringLiteral("AA."));
        auto ignored = open_tab(repo.file("x.log"));
        QTemporaryDir outside;
        write_file(outside.path() + "/o.txt", "o\n");
        auto elsewhere = open_tab(outside.path() + "/o.txt");
        auto& ignored_marker = *ignored->findChild<GitLineMarker*>();
        QSignalSpy ignored_done(&ignored_marker, &GitLineMarker::marks_changed);
        QTRY_VERIFY(!ignored_done.isEmpty());
        QVERIFY(ignored->line_num->change_marks().isEmpty());
        QTest::keyClicks(ignored.get(), "typed");
        QTest::keyClicks(elsewhere.get(), "typed");
        QTest::qWait(GitLineMarker::DELAY_MS * 4);
        QVERIFY(ignored->line_num->change_marks().isEmpty());
        QVERIFY(elsewhere->line_num->change_marks().isEmpty());

        bool ok = false;
        git(repo.path(), {"add", "new.txt"}, &ok);
        git(repo.path(), {"commit", "-qm", "second"}, &ok);
        QVERIFY(ok);
        fresh->findChild<GitLineMarker*>()->refresh_base();
        QTRY_COMPARE(line_marks_text(fresh->line_num->change_marks()), QStringLiteral("..."));
    }

    // A file read on a worker thread gets its marks once the whole text is in.
    void gutter_marks_of_a_large_file()
    {
        QByteArray committed;
        for (int line = 0; line < 40000; ++line)
            committed += "line number " + QByteArray::number(line) + "\n";
        QVERIFY(committed.size() > EditorTab::SYNC_LOAD_LIMIT);
        Repository repo;
        QVERIFY(repo.make({{"big.txt", committed}}));
        QByteArray edited = committed;
        edited.replace("line number 30000\n", "line number 30000, edited\n");
        write_file(repo.file("big.txt"), edited);
        auto tab = open_tab(repo.file("big.txt"));
        QVERIFY(tab->is_loading());
        QTRY_VERIFY(tavri::has_marks(tab->line_num->change_marks()));
        const tavri::LineMarks marks = tab->line_num->change_marks();
        QCOMPARE(marks.size(), 40001);
        QCOMPARE(marks[30000], quint8(tavri::LINE_CHANGED));
        QCOMPARE(marks.count(0), 40000);
    }

    // Show changes of the current file: its saved changes, then its unsaved text.
    void show_changes_of_the_current_file()
    {
        Repository repo;
        QVERIFY(repo.make({{"a.py", "print(1)\nprint(2)\n"}}));
        write_file(repo.file("a.py"), "print(1)\nprint(3)\n");
        IdeWindow window;
        window.add_tab(repo.file("a.py"));
        EditorTab* tab = window.current_editor();
        QVERIFY(tab);
        tab->setFocus();
        window.git_show_changes();
        QTRY_COMPARE(diff_windows().size(), 1);
        DiffWindow* diff = diff_windows().first();
        QCOMPARE(diff->windowTitle(), QStringLiteral("Changes: a.py"));
        QVERIFY(diff->view->isReadOnly());
        const QStringList lines = diff->view->toPlainText().split(u'\n');
        QVERIFY(lines.contains(QStringLiteral("-print(2)")) && lines.contains(QStringLiteral("+print(3)")));
        // Coloured by kind: the added line's format is the added colour.
        const int added = int(lines.indexOf(QStringLiteral("+print(3)")));
        QCOMPARE(diff->line_kinds()[added], tavri::DiffLineKind::Added);
        const QTextBlock block = diff->view->document()->findBlockByNumber(added);
        QCOMPARE(block.layout()->formats().value(0).format.foreground().color(), tavri::git_colors::added());
        // Escape closes it.
        QTest::keyClick(diff->view, Qt::Key_Escape);
        QTRY_COMPARE(diff_windows().size(), 0);

        // Text not yet saved is what is compared.
        tab->moveCursor(QTextCursor::End);
        QTest::keyClicks(tab, "unsaved()");
        QVERIFY(tab->is_unsaved());
        window.git_show_changes();
        QTRY_COMPARE(diff_windows().size(), 1);
        QVERIFY(diff_windows().first()->view->toPlainText().contains(QStringLiteral("+unsaved()")));
    }

    // From the tree's menu, for the selection; with nothing changed, a note says so.
    void show_changes_of_the_tree_selection()
    {
        Repository repo;
        QVERIFY(repo.make({{"a.txt", "a\n"}, {"b.txt", "b\n"}}));
        write_file(repo.file("b.txt"), "b changed\n");
        IdeWindow window;
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Language"), QStringLiteral("de"));
        window.file_tree()->root_at(repo.path());
        const QModelIndex b = window.file_tree()->files->index(repo.file("b.txt"));
        QVERIFY(b.isValid());
        window.file_tree()->selectionModel()->select(b, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Q_EMIT window.file_tree()->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(tavri::plain_label(window.file_tree()->menu->show_changes_btn->text()), QStringLiteral("Änderungen anzeigen"));
        window.file_tree()->menu->hide();
        window.file_tree()->menu->show_changes_btn->trigger();
        QTRY_COMPARE(diff_windows().size(), 1);
        QCOMPARE(diff_windows().first()->windowTitle(), QStringLiteral("Änderungen: b.txt"));
        QVERIFY(diff_windows().first()->view->toPlainText().contains(QStringLiteral("+b changed")));
        close_diff_windows();

        window.file_tree()->selectionModel()->clearSelection();
        window.file_tree()->selectionModel()->select(window.file_tree()->files->index(repo.file("a.txt")),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window.file_tree()->menu->show_changes_btn->trigger();
        QTRY_COMPARE(diff_windows().size(), 1);
        QCOMPARE(diff_windows().first()->view->toPlainText(),
                 tavri::text("no_changes_text", QStringLiteral("de")));
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Language"), QStringLiteral("en"));
    }

    // Outside a repository the status line says why; no window opens.
    void show_changes_outside_a_repository()
    {
        QTemporaryDir outside;
        write_file(outside.path() + "/o.txt", "o\n");
        IdeWindow window;
        window.git_show_changes({outside.path() + "/o.txt"});
        QTRY_VERIFY(window.controls().exit_code->text().startsWith(QLatin1String("Not in a Git repository")));
        QVERIFY(diff_windows().isEmpty());
    }

    // "Show changes" follows the seven commands of the Git menu, with a key of its own.
    void git_menu_entry()
    {
        IdeWindow window;
        const QList<QAction*> actions = window.controls().git_menu->actions();
        QVERIFY(actions.size() > 7);
        QCOMPARE(actions[6], window.controls().merge);
        QAction* show = nullptr;
        for (QAction* action : actions.mid(7))
            if (action->text() == QLatin1String("Show changes"))
                show = action;
        QVERIFY(show);
        QCOMPARE(show->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    }
};

TAVRI_TEST_MAIN(TestGitMarks)
#include "test_gitmarks.moc"
