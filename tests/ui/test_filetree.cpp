/*
 * Drives the file tree and its context menu inside a real IdeWindow, then checks the files on
 * disk, the tabs, the clipboard and the dialogs that appeared. Before each case init() makes a
 * fresh folder and window, and cleanup() destroys the window. A case usually prepares files, picks
 * tree entries with select(), and passes a TreeViewMenu method to run(), which answers the dialogs
 * from a script and returns one string per dialog seen. An empty result therefore means that the
 * operation went through without showing anything. Where a folder would be opened on the desktop,
 * UrlRecorder catches the URL instead.
 */
#include "settings.h"
#include "editortab.h"
#include "filetree.h"
#include "idewindow.h"
#include "inputdialog.h"
#include "modalscript.h"
#include "tabwidget.h"
#include "mnemonics.h"
#include "tavritest.h"
#include "treeview.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>
#include <atomic>
#include <memory>
#include <thread>

using tavri::test::read_file;
using tavri::test::write_file;

// Takes the place of the desktop's handler for file URLs.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this through the meta-object system by the name "open", so it has to
    // stay a slot taking one QUrl, and renaming it means changing the strings given to
    // setUrlHandler() as well.
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// The record of one warning dialog as run() returns it, with the parts joined by bars. Cases
// compare it whole, so a changed title or message text shows up here.
const QString failure_seen = QStringLiteral("WarningMessageBox|Warning|Permission denied");

}  // namespace

class TestFileTree : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Folder of the current case, without a trailing slash: at() adds the separator, and some
    // checks compare paths with it directly.
    QString root;
    std::unique_ptr<IdeWindow> ide;

    // Turns a path relative to the case's folder into an absolute one, so "dir/c.py" becomes root
    // + "/dir/c.py". An empty string gives the root folder with a slash, not an empty path.
    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    TreeViewMenu* menu() const { return ide->file_tree()->menu; }

    // Replaces the tree's selection with the given entries, added one by one in list order. The
    // entries have to exist by then, because a path without a valid index selects nothing. The
    // Rows flag selects across all columns, the hidden ones too.
    void select(const QStringList& relative_paths)
    {
        ide->file_tree()->selectionModel()->clearSelection();
        for (const QString& relative : relative_paths)
            ide->file_tree()->selectionModel()->select(ide->file_tree()->files->index(at(relative)),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Adds a tab without going through IdeWindow::add_tab(), setting title, label and tooltip
    // itself so that a case can later see whether a rename updates each of them. The tab widget
    // owns the editor; the returned pointer is for looking at it while the window lives.
    EditorTab* open_tab_by_hand(const QString& relative)
    {
        auto editor = new EditorTab(at(relative), ide.get());
        editor->setWindowTitle(editor->filename);
        const int index = ide->tabs()->addTab(editor, editor->filename);
        ide->tabs()->setTabToolTip(index, editor->file);
        return editor;
    }

    // Runs a menu operation while `answers` reply to its dialogs.
    QStringList run(void (TreeViewMenu::*operation)(), QList<ModalScript::Answer> answers = {},
                    std::source_location where = std::source_location::current())
    {
        // The default for where is evaluated at the call of run(), so ModalScript receives the
        // position of the calling test line rather than this one. The operation is a member
        // pointer, applied to the menu of the window that is current when the lambda runs.
        return ModalScript::run([&] { (menu()->*operation)(); }, std::move(answers), true, where);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and, for data-driven ones, before every row.
    void init()
    {
        // The temporary directory lives as long as the test object, so the counter gives each run
        // its own folder (case1, case2, ...) and files left by one case cannot affect the next.
        static int n = 0;
        root = dir.path() + QStringLiteral("/case%1").arg(++n);
        // Nothing has created root yet, so this relies on write_file() making missing parent
        // folders. Every case starts with these two entries, exists.txt and the empty folder dir;
        // some checks count on exactly that.
        write_file(at("exists.txt"), "keep me");
        QDir().mkpath(at("dir"));
        ide = std::make_unique<IdeWindow>();
        ide->file_tree()->root_at(root);
    }
    // Runs after failed cases too. Editors still held by the tab widget go with the window, so
    // their pointers must not outlive the case.
    void cleanup() { ide.reset(); }

    void tree_shows_names_of_everything()
    {
        // The model keeps an empty root path even though a folder is shown: root_at() picks the
        // folder through the view's root index, as the filePath() check below confirms.
        QCOMPARE(ide->file_tree()->files->rootPath(), QString());
        QCOMPARE(ide->file_tree()->files->filter(), QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Files);
        QVERIFY(ide->file_tree()->files->nameFilters().isEmpty());
        QVERIFY(ide->file_tree()->isHeaderHidden());
        QVERIFY(!ide->file_tree()->isColumnHidden(0));
        // In QFileSystemModel these are size, type and modification date; just the name column
        // stays visible.
        for (int column : {1, 2, 3})
            QVERIFY(ide->file_tree()->isColumnHidden(column));
        QCOMPARE(ide->file_tree()->files->filePath(ide->file_tree()->rootIndex()), root);
        ide->file_tree()->root_at(QString());
        // An empty path leaves the view without a valid root index, the state that
        // nothing_to_act_on_does_nothing() starts from.
        QVERIFY(!ide->file_tree()->rootIndex().isValid());
    }

    // What a file holds never decides its icon or type: reading it could block for good.
    void icons_and_types_come_from_names_only()
    {
        write_file(at("script"), "#!/bin/sh\necho\n");
        write_file(at("paper"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        write_file(at("paper.py"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        const QAbstractFileIconProvider* provider = ide->file_tree()->files->iconProvider();
        // Both names lack a suffix while the contents differ, a shell script against a PDF header,
        // so equal types show that the contents had no say. The next check turns it round: same
        // contents, but the suffix .py gives another type.
        QCOMPARE(provider->type(QFileInfo(at("script"))), provider->type(QFileInfo(at("paper"))));
        QVERIFY(provider->type(QFileInfo(at("paper.py"))) != provider->type(QFileInfo(at("paper"))));
        QCOMPARE(provider->type(QFileInfo(at("dir"))), QStringLiteral("Folder"));
        QVERIFY(!provider->icon(QFileInfo(at("paper.py"))).isNull());
        // Each icon is looked up once: a listing asks for one per entry.
        QCOMPARE(provider->icon(QFileInfo(at("dir"))).cacheKey(), provider->icon(QFileInfo(QDir::tempPath())).cacheKey());
        // other.py does not exist, so its icon can come from the name alone. Equal cache keys mean
        // the very same icon data, not just two icons that look alike.
        QCOMPARE(provider->icon(QFileInfo(at("paper.py"))).cacheKey(), provider->icon(QFileInfo(at("other.py"))).cacheKey());
        // QFileSystemModel gathers file details in a thread of its own, so the type may arrive
        // late and the check has to retry.
        QTRY_COMPARE(ide->file_tree()->files->type(ide->file_tree()->files->index(at("script"))), provider->type(QFileInfo(at("paper"))));

        // As root, a read of the kernel's message log waits for the next message.
        if (!QFileInfo(QStringLiteral("/proc/kmsg")).isReadable())
            return;
        // A blocked read would never return, so the thread is detached instead of joined, and the
        // flag is held through a shared pointer that the thread copies. The case can then fail
        // after five seconds rather than hang.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread([provider, done] {
            provider->type(QFileInfo(QStringLiteral("/proc/kmsg")));
            provider->icon(QFileInfo(QStringLiteral("/proc/kmsg")));
            done->store(true);
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(done->load(), 5000);
    }

    // Without an icon theme of the desktop, folders and plain files show the pictures a theme
    // look-up would end with, taken without reading the theme.
    void folder_and_file_pictures_without_a_theme()
    {
        if (QIcon::themeName() != QIcon::fallbackThemeName())
            QSKIP("the desktop names an icon theme here");
        const QAbstractFileIconProvider* provider = ide->file_tree()->files->iconProvider();
        for (auto [type, pixmap] : {std::pair{QAbstractFileIconProvider::Folder, QStyle::SP_DirIcon},
                                    std::pair{QAbstractFileIconProvider::File, QStyle::SP_FileIcon}}) {
            // These are separately built icons, whose cache keys need not match, so the pictures
            // are compared pixel by pixel at two sizes.
            const QIcon shown = provider->icon(type);
            const QIcon looked_up = QApplication::style()->standardIcon(pixmap);
            for (int size : {16, 32})
                QCOMPARE(shown.pixmap(size).toImage(), looked_up.pixmap(size).toImage());
        }
    }

    void menu_entries_follow_the_stored_language()
    {
        QCOMPARE(menu()->parent(), ide->file_tree());
        // With this policy a right click makes the tree emit customContextMenuRequested(), the
        // signal that the case emits by hand further down.
        QCOMPARE(ide->file_tree()->contextMenuPolicy(), Qt::CustomContextMenu);
        // The six file entries come first; Git's entries follow them.
        const QList<QAction*> actions = menu()->actions().mid(0, 6);
        QCOMPARE(actions, (QList<QAction*>{menu()->new_btn, menu()->copy, menu()->paste, menu()->delete_btn,
                                           menu()->rename_btn, menu()->open_in_btn}));
        // Compared with Qt's standard keys instead of written-out combinations, since those differ
        // between platforms.
        QCOMPARE(menu()->new_btn->shortcut(), QKeySequence(QKeySequence::New));
        QCOMPARE(menu()->copy->shortcut(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(menu()->paste->shortcut(), QKeySequence(QKeySequence::Paste));
        QCOMPARE(menu()->delete_btn->shortcut(), QKeySequence(QKeySequence::Delete));
        QVERIFY(menu()->rename_btn->shortcut().isEmpty() && menu()->open_in_btn->shortcut().isEmpty());

        // The window and its menu exist already, so the German labels can appear only if the
        // language is read again when the menu is requested.
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Language"), QStringLiteral("de"));
        tavri::open_group(QStringLiteral("Settings"))->sync();
        Q_EMIT ide->file_tree()->customContextMenuRequested(QPoint(5, 5));
        QStringList labels;
        for (QAction* action : actions)
            labels.append(tavri::plain_label(action->text()));
        QCOMPARE(labels, (QStringList{"Erstellen", "Kopieren", "Einfügen", "Löschen", "Umbenennen",
                                      QStringLiteral("Im Explorer öffnen")}));
        // The emit has returned and the menu is still open, so it is shown without blocking the
        // caller. It has to be hidden by hand.
        QVERIFY(menu()->isVisible());
        menu()->hide();
        // The setting outlasts this window, and other cases expect English dialog titles such as
        // "New" and "Rename".
        tavri::open_group(QStringLiteral("Settings"))->setValue(QStringLiteral("Language"), QStringLiteral("en"));
    }

    // A row gives the selected entry, the text typed, whether Escape closes the dialog, and what
    // should result. A trailing slash in the text asks for a folder. A row with both results empty
    // must leave the folder's entries as they were.
    void new_creates_in_the_target_folder_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("made_file");    // relative; empty for none
        QTest::addColumn<QString>("made_folder");  // relative; empty for none
        QTest::addColumn<bool>("failure");
        QTest::newRow("file at the root") << "" << "a.txt" << false << "a.txt" << "" << false;
        // Escape does not cancel here: the typed name is still used and the file is created.
        QTest::newRow("closed by Escape") << "" << "b.txt" << true << "b.txt" << "" << false;
        QTest::newRow("folder") << "" << "sub/" << false << "" << "sub" << false;
        QTest::newRow("in the selected folder") << "dir" << "c.py" << false << "dir/c.py" << "" << false;
        // A selected file stands for the folder that contains it, so the new file becomes its
        // sibling.
        QTest::newRow("beside the selected file") << "exists.txt" << "d.txt" << false << "d.txt" << "" << false;
        // Naming an existing file is no failure, and its text must survive; an existing folder, in
        // the next row, brings a warning.
        QTest::newRow("existing file") << "" << "exists.txt" << false << "" << "" << false;
        QTest::newRow("existing folder") << "" << "dir/" << false << "" << "" << true;
        // Parent folders are not created on the way: with "no" missing, "no/such/" fails, and the
        // entry count at the end shows that "no" was not left behind.
        QTest::newRow("missing folder on the way") << "" << "no/such/" << false << "" << "" << true;
        QTest::newRow("empty text") << "" << "" << false << "" << "" << false;
    }
    void new_creates_in_the_target_folder()
    {
        QFETCH(QString, selected);
        QFETCH(QString, text);
        QFETCH(bool, escape);
        QFETCH(QString, made_file);
        QFETCH(QString, made_folder);
        QFETCH(bool, failure);
        // An empty string given to select() would mean the root folder itself, not an empty
        // selection.
        if (!selected.isEmpty())
            select({selected});
        QList<ModalScript::Answer> answers{ModalScript::type_text(text, {.escape = escape})};
        if (failure)
            answers.append(ModalScript::acknowledge());
        const QStringList seen = run(&TreeViewMenu::new_file, answers);
        QCOMPARE(seen.value(0), QStringLiteral("InputDialog|New|"));
        // value() gives an empty string when there was no second dialog, so this one check covers
        // both the expected warning and its absence.
        QCOMPARE(seen.value(1), failure ? failure_seen : QString());
        if (!made_file.isEmpty()) {
            QVERIFY(QFileInfo(at(made_file)).isFile());
            QCOMPARE(QFileInfo(at(made_file)).size(), 0);
        }
        if (!made_folder.isEmpty())
            QVERIFY(QFileInfo(at(made_folder)).isDir());
        QCOMPARE(read_file(at("exists.txt")), QByteArray("keep me"));
        // Counts the top level, starting from exists.txt and dir. "a.txt" gives 2 + 1 + 0 = 3 and
        // "sub/" gives 2 + 0 + 1 = 3, while "dir/c.py" stays at 2 because it lands a level deeper.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 2 + (made_file.contains('/') || made_file.isEmpty() ? 0 : 1) + (made_folder.isEmpty() ? 0 : 1));
    }

    void new_opens_the_file_in_a_tab()
    {
        run(&TreeViewMenu::new_file, {ModalScript::type_text(QStringLiteral("fresh.txt"))});
        run(&TreeViewMenu::new_file, {ModalScript::type_text(QStringLiteral("exists.txt"))});
        run(&TreeViewMenu::new_file, {ModalScript::type_text(QStringLiteral("folder/"))});
        // Three calls but two tabs: the new file and the existing one are opened, the folder is
        // not. The second tab holding "keep me" shows that the existing file was loaded rather
        // than emptied.
        QCOMPARE(ide->tabs()->count(), 2);
        QCOMPARE(qobject_cast<EditorTab*>(ide->tabs()->widget(0))->file, at("fresh.txt"));
        QCOMPARE(qobject_cast<EditorTab*>(ide->tabs()->widget(1))->toPlainText(), QStringLiteral("keep me"));
    }

    void nothing_to_act_on_does_nothing()
    {
        ide->file_tree()->root_at(QString());
        ide->file_tree()->selectionModel()->clearSelection();
        UrlRecorder recorder;
        // Keeps open_in_explorer() from starting a real file manager, and lets the case prove that
        // no URL was handed over.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        // No answers are scripted, as even new_file() and rename_file() must return before asking
        // for a name. copy_file() is left out because it does act without a selection: it empties
        // the clipboard's URL list, as the next case checks.
        for (auto operation : {&TreeViewMenu::new_file, &TreeViewMenu::delete_file, &TreeViewMenu::rename_file,
                               &TreeViewMenu::open_in_explorer, &TreeViewMenu::paste_file})
            QVERIFY(run(operation).isEmpty());
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(recorder.opened.isEmpty());
        QCOMPARE(read_file(at("exists.txt")), QByteArray("keep me"));
    }

    void copy_and_paste_two_files()
    {
        write_file(at("one.txt"), "1");
        write_file(at("two.txt"), "2");
        select({"one.txt", "two.txt"});
        QVERIFY(run(&TreeViewMenu::copy_file).isEmpty());
        QCOMPARE(QApplication::clipboard()->mimeData()->urls(),
                 (QList<QUrl>{QUrl::fromLocalFile(at("one.txt")), QUrl::fromLocalFile(at("two.txt"))}));

        select({"dir"});
        QVERIFY(run(&TreeViewMenu::paste_file).isEmpty());
        QCOMPARE(read_file(at("dir/one.txt")), QByteArray("1"));
        QCOMPARE(read_file(at("dir/two.txt")), QByteArray("2"));

        // Again, over the copies: a file of the same name is replaced.
        write_file(at("one.txt"), "new one");
        // The clipboard holds URLs, not contents, so this paste picks up the text written after
        // the copy. dir is still the selected target.
        QVERIFY(run(&TreeViewMenu::paste_file).isEmpty());
        QCOMPARE(read_file(at("dir/one.txt")), QByteArray("new one"));

        // With a file selected there is no folder to paste into.
        select({"exists.txt"});
        QVERIFY(run(&TreeViewMenu::paste_file).isEmpty());
        QVERIFY(!QFileInfo::exists(root + "/exists.txt/one.txt"));

        // Into the files' own folder (the root, nothing selected): a file onto itself.
        ide->file_tree()->selectionModel()->clearSelection();
        // Both files on the clipboard would land on themselves, yet a single warning appears. The
        // text must survive: opening the target for writing before noticing that it is the source
        // would empty it.
        QCOMPARE(run(&TreeViewMenu::paste_file, {ModalScript::acknowledge()}), QStringList{failure_seen});
        QCOMPARE(read_file(at("one.txt")), QByteArray("new one"));

        // Nothing selected: the clipboard gets an empty list of URLs.
        QVERIFY(run(&TreeViewMenu::copy_file).isEmpty());
        QVERIFY(QApplication::clipboard()->mimeData()->urls().isEmpty());
    }

    void paste_folders_with_their_failures()
    {
        write_file(at("tree/a/b.txt"), "b");
        write_file(at("dir/tree/old.txt"), "old");
        write_file(at("later.txt"), "later");
        // The order matters: tree comes first on the clipboard, so its failure below has to keep
        // later.txt from being copied.
        select({"tree", "later.txt"});
        run(&TreeViewMenu::copy_file);

        // A folder of that name is there already: nothing further is copied.
        select({"dir"});
        QCOMPARE(run(&TreeViewMenu::paste_file, {ModalScript::acknowledge()}), QStringList{failure_seen});
        // The existing dir/tree is not merged with the copied one, so the subfolder a must not
        // appear in it.
        QVERIFY(!QFileInfo::exists(at("dir/tree/a")));
        QVERIFY(!QFileInfo::exists(at("dir/later.txt")));

        // Into its own subfolder: refused before anything is copied.
        select({"tree/a"});
        // Copying tree into tree/a would make the copy part of its own source. The listing
        // afterwards shows that not even an empty tree/a/tree was made.
        QCOMPARE(run(&TreeViewMenu::paste_file, {ModalScript::acknowledge()}), QStringList{failure_seen});
        QCOMPARE(QDir(at("tree/a")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"b.txt"});

        QDir().mkpath(at("other"));
        select({"other"});
        // The failed pastes left the clipboard as it was, so the same two entries now go into a
        // folder without clashes, nested levels included.
        QVERIFY(run(&TreeViewMenu::paste_file).isEmpty());
        QCOMPARE(read_file(at("other/tree/a/b.txt")), QByteArray("b"));
        QCOMPARE(read_file(at("other/later.txt")), QByteArray("later"));
    }

    void paste_takes_file_urls_of_other_programs()
    {
        // The length is given because the first byte is zero and would otherwise end the string at
        // once; the copy has to keep such bytes.
        write_file(at("elsewhere/x.bin"), QByteArray("\x00\x01", 2));
        auto data = new QMimeData;
        // The web address and the missing local file are skipped without a warning and do not stop
        // the third entry from being copied. The clipboard takes ownership of data.
        data->setUrls({QUrl(QStringLiteral("https://example.com/x.txt")), QUrl::fromLocalFile(at("missing.txt")),
                       QUrl::fromLocalFile(at("elsewhere/x.bin"))});
        QApplication::clipboard()->setMimeData(data);
        select({"dir"});
        QVERIFY(run(&TreeViewMenu::paste_file).isEmpty());
        QCOMPARE(read_file(at("dir/x.bin")), QByteArray("\x00\x01", 2));
        QCOMPARE(QDir(at("dir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"x.bin"});

        // A path as plain text carries no URL list, so it is not taken for a file to paste.
        QApplication::clipboard()->setText(at("exists.txt"));
        QVERIFY(run(&TreeViewMenu::paste_file).isEmpty());
        QVERIFY(!QFileInfo::exists(at("dir/exists.txt")));
    }

    void delete_moves_a_folder_tree_to_the_trash()
    {
        write_file(at("gone/inner/deep.txt"), "deep");
        EditorTab* editor = open_tab_by_hand(QStringLiteral("gone/inner/deep.txt"));
        select({"gone"});
        QVERIFY(run(&TreeViewMenu::delete_file).isEmpty());
        QVERIFY(!QFileInfo::exists(at("gone")));
        // The layout of the freedesktop.org trash: the item itself under files, and a .trashinfo
        // record of the same name under info. The check expects the name "gone" unchanged, so no
        // earlier item of that name may be in there.
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
        QCOMPARE(read_file(trash + "/files/gone/inner/deep.txt"), QByteArray("deep"));
        QVERIFY(QFileInfo::exists(trash + "/info/gone.trashinfo"));
        // Tabs of removed files stay open with their text.
        QCOMPARE(ide->tabs()->count(), 1);
        QCOMPARE(editor->toPlainText(), QStringLiteral("deep"));

        // An item that is gone by the time of Delete is a failure.
        write_file(at("vanishing.txt"), "v");
        // Selected while the file still exists, because select() needs a valid index, and then
        // removed behind the tree's back.
        select({"vanishing.txt"});
        QFile::remove(at("vanishing.txt"));
        QCOMPARE(run(&TreeViewMenu::delete_file, {ModalScript::acknowledge()}), QStringList{failure_seen});
    }

    void rename_an_open_file_and_a_folder()
    {
        write_file(at("dir/inside.txt"), "inside");
        EditorTab* renamed = open_tab_by_hand(QStringLiteral("exists.txt"));
        EditorTab* inside = open_tab_by_hand(QStringLiteral("dir/inside.txt"));
        select({"exists.txt"});
        QString shown;
        // shown receives the text the dialog held before the answer was typed; it must offer the
        // current name.
        QVERIFY(run(&TreeViewMenu::rename_file, {ModalScript::type_text(QStringLiteral("renamed.txt"), {.shown = &shown})})
                    .value(0)
                    .startsWith(QStringLiteral("InputDialog|Rename|")));
        QCOMPARE(shown, QStringLiteral("exists.txt"));
        QCOMPARE(read_file(at("renamed.txt")), QByteArray("keep me"));
        // The editor keeps its location in several places: full path, file name, folder, window
        // title, tab label and tooltip. A rename has to update them all, or a later save or title
        // would use the old one.
        QCOMPARE(renamed->file, at("renamed.txt"));
        QCOMPARE(renamed->filename, QStringLiteral("renamed.txt"));
        QCOMPARE(renamed->path, root);
        QCOMPARE(renamed->windowTitle(), QStringLiteral("renamed.txt"));
        QCOMPARE(ide->tabs()->tabText(0), QStringLiteral("renamed.txt"));
        QCOMPARE(ide->tabs()->tabToolTip(0), at("renamed.txt"));

        // Renaming a folder takes the tabs of the files inside it along, detached editors too, and
        // Save writes where the file now is; a folder whose name only begins alike stays.
        write_file(at("dir/deep/detached.txt"), "detached");
        write_file(at("dirx/other.txt"), "other");
        EditorTab* detached = open_tab_by_hand(QStringLiteral("dir/deep/detached.txt"));
        EditorTab* other = open_tab_by_hand(QStringLiteral("dirx/other.txt"));
        ide->new_window(ide->tabs()->indexOf(detached));
        // Once detached, the editor is no longer cleaned up through the tab widget, so the case
        // takes ownership. It is deleted when the function returns, before cleanup() destroys the
        // window.
        std::unique_ptr<EditorTab> window_owned(detached);
        select({"dir"});
        run(&TreeViewMenu::rename_file, {ModalScript::type_text(QStringLiteral("folder"))});
        QVERIFY(QFileInfo(at("folder/inside.txt")).isFile());
        QCOMPARE(inside->file, at("folder/inside.txt"));
        QCOMPARE(inside->path, at("folder"));
        // inside.txt was the second tab added, so it sits at index 1, and detaching a later tab
        // does not shift it.
        QCOMPARE(ide->tabs()->tabText(1), QStringLiteral("inside.txt"));
        QCOMPARE(ide->tabs()->tabToolTip(1), at("folder/inside.txt"));
        QCOMPARE(detached->file, at("folder/deep/detached.txt"));
        // Replacing the bare prefix "dir" would turn this into "folderx/other.txt"; the comparison
        // has to include the slash after the folder's name.
        QCOMPARE(other->file, at("dirx/other.txt"));
        // The cursor of a freshly loaded editor is at the start, so the inserted text goes in
        // front: "more inside".
        inside->insertPlainText(QStringLiteral("more "));
        detached->insertPlainText(QStringLiteral("more "));
        QVERIFY(inside->save());
        QVERIFY(detached->save());
        QCOMPARE(read_file(at("folder/inside.txt")), QByteArray("more inside"));
        QCOMPARE(read_file(at("folder/deep/detached.txt")), QByteArray("more detached"));
        // Checked after both saves, so a save to an old path that brought the folder back would be
        // noticed.
        QVERIFY(!QFileInfo::exists(at("dir")));
    }

    // Each text must be refused: a taken name, no name, the unchanged name, and two paths that
    // would move the file to another folder instead of renaming it.
    void failed_renames_change_nothing_silently_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("existing name") << "dir";
        QTest::newRow("empty") << "";
        QTest::newRow("same name") << "exists.txt";
        QTest::newRow("into a subfolder") << "dir/moved.txt";
        QTest::newRow("out of the folder") << "../moved.txt";
    }
    void failed_renames_change_nothing_silently()
    {
        QFETCH(QString, text);
        EditorTab* editor = open_tab_by_hand(QStringLiteral("exists.txt"));
        select({"exists.txt"});
        // One dialog seen means just the name prompt, with no warning after it.
        QCOMPARE(run(&TreeViewMenu::rename_file, {ModalScript::type_text(text)}).size(), 1);
        QCOMPARE(read_file(at("exists.txt")), QByteArray("keep me"));
        QVERIFY(QFileInfo(at("dir")).isDir());
        // Catches "dir/moved.txt". The next check catches "../moved.txt", which from root would
        // end up directly in the temporary directory.
        QCOMPARE(QDir(at("dir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(dir.path() + "/moved.txt"));
        QCOMPARE(editor->file, at("exists.txt"));
        QCOMPARE(ide->tabs()->tabText(0), QStringLiteral("exists.txt"));
    }

    void rename_of_the_current_file_retitles_the_window()
    {
        // Uses the window's own add_tab() instead of open_tab_by_hand(), since the title under
        // test belongs to the window and follows its current tab.
        ide->add_tab(at("exists.txt"));
        select({"exists.txt"});
        run(&TreeViewMenu::rename_file, {ModalScript::type_text(QStringLiteral("renamed.txt"))});
        QCOMPARE(ide->windowTitle(), QStringLiteral("renamed.txt - Tavri"));
    }

    void open_in_explorer_hands_over_the_folder()
    {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        write_file(at("dir/with space.txt"), "x");
        select({"dir/with space.txt"});
        run(&TreeViewMenu::open_in_explorer);
        select({"dir", "exists.txt"});
        run(&TreeViewMenu::open_in_explorer);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // Two calls, two equal URLs, reached differently: for a file its containing folder is
        // opened, while a selected folder is opened itself. The second call had two entries
        // selected and still handed over one URL.
        QCOMPARE(recorder.opened, (QList<QUrl>{QUrl::fromLocalFile(at("dir")), QUrl::fromLocalFile(at("dir"))}));
    }

    void double_click_opens_a_tab()
    {
        Q_EMIT ide->file_tree()->doubleClicked(ide->file_tree()->files->index(at("exists.txt")));
        // Double-clicking a folder must not open a tab, so the count below stays at one.
        Q_EMIT ide->file_tree()->doubleClicked(ide->file_tree()->files->index(at("dir")));
        QCOMPARE(ide->tabs()->count(), 1);
        QCOMPARE(qobject_cast<EditorTab*>(ide->tabs()->widget(0))->file, at("exists.txt"));
    }
};

// The classes with Q_OBJECT are defined in a .cpp file, so the code moc generates for them has to
// be included after their definitions.
TAVRI_TEST_MAIN(TestFileTree)
#include "test_filetree.moc"
