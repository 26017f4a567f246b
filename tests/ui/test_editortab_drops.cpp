// Text and files dropped on an editor tab.
#include "editortab_fixture.h"

// Sends hand-made drag and drop events to a tab's viewport, where Qt delivers them for a scrolling
// text widget. Dropped text goes into the document, a dropped file opens as another tab of the
// main window, and anything else is refused. The file cases go through the fixture's
// drop_a_file_on(), whose result tells whether the drop was taken.
class TestEditorTabDrops : public QObject, public EditorTabFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { set_up(); }

    void text_drop_inserts_text()
    {
        auto tab = shown_tab(QStringLiteral("ab"));
        auto* data = new QMimeData;
        data->setText(QStringLiteral("XY"));
        // cursorRect() is in viewport coordinates, which the events sent to the viewport need too.
        // The caret is at position 0, so "XY" lands before "ab".
        const QPointF point = tab->cursorRect(tab->textCursor()).center();  // caret at the start
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &drop);
        QCOMPARE(tab->toPlainText(), QString("XYab"));
        // Drag and drop events do not own their mime data, so the test frees it after the last
        // event.
        delete data;
    }

    void url_drop_opens_the_file_in_the_main_window()
    {
        IdeWindow ide;
        write_file(file(QStringLiteral("source.txt")), "ab");
        ide.add_tab(file(QStringLiteral("source.txt")));
        EditorTab* tab = ide.current_editor();
        QVERIFY(tab);
        // Shown in a window of its own, the tab still hands dropped files to the main window.
        ide.new_window(0);
        QVERIFY(QTest::qWaitForWindowExposed(tab));
        QVERIFY(drop_a_file_on(tab));
        QCOMPARE(tab->toPlainText(), QString("ab"));
        QVERIFY(ide.current_editor());
        QCOMPARE(ide.current_editor()->file, file(QStringLiteral("dropped.txt")));
        QCOMPARE(ide.current_editor()->toPlainText(), QString("dropped text"));
    }

    void url_drop_on_a_tab_without_opener_is_refused()
    {
        // This window never receives the tab, so it must still have no editor after the refused
        // drop.
        IdeWindow ide;
        auto tab = shown_tab(QStringLiteral("ab"));
        QVERIFY(!drop_a_file_on(tab.get()));
        QCOMPARE(tab->toPlainText(), QString("ab"));
        QVERIFY(!ide.current_editor());
    }

    void other_drags_are_ignored()
    {
        auto tab = shown_tab();
        QMimeData data;
        // The data offers neither text nor URLs, so the drag is already turned down on entering.
        data.setData(QStringLiteral("application/x-unknown"), "x");
        QDragEnterEvent enter(QPoint(60, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
    }
};

TAVRI_TEST_MAIN(TestEditorTabDrops)
#include "test_editortab_drops.moc"
