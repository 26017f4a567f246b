#include "editortab.h"
#include "highlighter.h"
#include "idewindow.h"
#include "lazyformatter.h"
#include "linenumberarea.h"
#include "linepieces.h"
#include "settings.h"
#include "tavritest.h"
#include "textcodec.h"
#include "modalscript.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <memory>

using tavri::test::read_file;
using tavri::test::write_file;

namespace {

// The text with "|" at the caret (and "^" at the selection's other end, when there is one).
QString marked(const EditorTab& tab)
{
    QString text = tab.toPlainText();
    const QTextCursor cursor = tab.textCursor();
    if (cursor.hasSelection()) {
        text.insert(std::max(cursor.position(), cursor.anchor()), cursor.position() > cursor.anchor() ? u'|' : u'^');
        text.insert(std::min(cursor.position(), cursor.anchor()), cursor.position() > cursor.anchor() ? u'^' : u'|');
        return text;
    }
    return text.insert(cursor.position(), u'|');
}

void place(EditorTab& tab, const QString& marked_text)
{
    QString text = marked_text;
    const int anchor_mark = text.indexOf(u'^');
    if (anchor_mark >= 0)
        text.remove(anchor_mark, 1);
    const int position = text.indexOf(u'|');
    text.remove(position, 1);
    tab.setPlainText(text);
    QTextCursor cursor = tab.textCursor();
    const int anchor = anchor_mark < 0 ? position : (anchor_mark < position ? anchor_mark : anchor_mark - 1);
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    tab.setTextCursor(cursor);
}

// The viewport margin reserved at the left, as laid out.
int left_margin(const EditorTab& tab)
{
    return tab.viewport()->geometry().left() - tab.contentsRect().left();
}

// Types `keys` into `tab` as real key events: "\n" is Return, "\b" Backspace, "\t" Tab.
void type(QWidget* tab, const QString& keys)
{
    for (const QChar c : keys) {
        if (c == u'\n')
            QTest::keyClick(tab, Qt::Key_Return);
        else if (c == u'\b')
            QTest::keyClick(tab, Qt::Key_Backspace);
        else if (c == u'\t')
            QTest::keyClick(tab, Qt::Key_Tab);
        else
            QTest::keyClick(tab, c.toLatin1());
    }
}

// One line of `length` characters that tells its places apart.
QByteArray long_line_bytes(int length)
{
    QByteArray line(length, 'a');
    for (int i = 0; i < length; ++i)
        line[i] = static_cast<char>('a' + i % 26);
    return line;
}

}  // namespace

// Encodings other than UTF-8 come with the converter table; without it those rows say so.
#define SKIP_UNLESS_KNOWN(encoding)                                                             \
    if (!tavri::is_known_encoding(encoding))                                                    \
    QSKIP(qPrintable(QStringLiteral("the encoding %1 is not available in this build").arg(encoding)))

class TestEditorTab : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QSettings> settings;

    QString file(const QString& name) const { return dir->path() + u'/' + name; }

    std::unique_ptr<EditorTab> open(const QString& name, const QByteArray& data)
    {
        write_file(file(name), data);
        return std::make_unique<EditorTab>(file(name));
    }

    std::unique_ptr<EditorTab> shown_tab(const QString& text = QString())
    {
        auto tab = open(QStringLiteral("shown.py"), text.toUtf8());
        tab->resize(500, 300);
        tab->show();
        if (!QTest::qWaitForWindowExposed(tab.get()))
            qWarning("window not exposed");
        return tab;
    }

    // Drags the new file "dropped.txt" onto `tab`'s text and drops it there; true when the drop was taken.
    bool drop_a_file_on(EditorTab* tab)
    {
        write_file(file(QStringLiteral("dropped.txt")), "dropped text");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file(QStringLiteral("dropped.txt")))});
        QDragEnterEvent enter(QPoint(60, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(60, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &drop);
        return drop.isAccepted();
    }

    QString rule_file()
    {
        const QString path = file(QStringLiteral("words.hl"));
        write_file(path, "def|if|else = {\"tab\": 1};\nprint|property|pass|Print = {\"complete\": 1};\n");
        return path;
    }

    // A highlighter with the words of rule_file().
    Highlighter* words_highlighter()
    {
        auto* highlighter = new Highlighter(rule_file());
#if !__has_include("rulefile.h")
        // A build without the rule-file reader gets the file's words handed over.
        highlighter->tab_words = QStringList({"def", "if", "else"});
        highlighter->complete_words = QStringList({"print", "property", "pass", "Print"});
#endif
        return highlighter;
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        settings = tavri::open_group(QStringLiteral("Settings"));
        settings->clear();
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        settings->setValue(QStringLiteral("Tab size"), 4);
        settings->setValue(QStringLiteral("Completer"), 1);
    }

    void opens_utf8_with_any_line_break()
    {
        auto tab = open(QStringLiteral("a b.py"), "caf\xc3\xa9\r\nline\rlast\nend");
        QVERIFY(tab->load_error.isEmpty());
        QCOMPARE(tab->toPlainText(), QString("caf\u00e9\nline\nlast\nend"));
        QCOMPARE(tab->saved_text, tavri::TextFingerprint::of(tab->document_text()));
        QVERIFY(!tab->is_unsaved());
        QCOMPARE(tab->file, file(QStringLiteral("a b.py")));
        QCOMPARE(tab->path, dir->path());
        QCOMPARE(tab->filename, QString("a b.py"));
        QVERIFY(!tab->isReadOnly());
        QVERIFY(!tab->te);
        QCOMPARE(tab->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(!tab->autosave_timer->isActive());
        QVERIFY(!tab->highlighter && !tab->completer && !tab->start_command && !tab->debug_command);
        QVERIFY(tab->language.isEmpty());
    }

    void changed_and_changed_back_counts_as_saved()
    {
        auto tab = open(QStringLiteral("back.py"), "abc\ndef");
        QTextCursor cursor(tab->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("x"));
        QVERIFY(tab->is_unsaved());
        cursor.deletePreviousChar();
        QVERIFY(!tab->is_unsaved());
        // Same length, other text: only the digest can tell.
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("z"));
        QVERIFY(tab->is_unsaved());
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("a"));
        QVERIFY(!tab->is_unsaved());
        tab->setPlainText(QStringLiteral("abc\ndeF"));
        QVERIFY(tab->is_unsaved());
    }

    void loaded_text_is_exactly_what_the_document_holds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("line breaks of three kinds") << QByteArray("a\r\nb\rc\n\r\n");
        QTest::newRow("no-break space and line separator") << QString("a\u00a0b\u2028c").toUtf8();
        QTest::newRow("paragraph separator and frame marks") << QString("a\u2029b\ufdd0c\ufdd1").toUtf8();
        QTest::newRow("tabs and a trailing line break") << QByteArray("\tx\n");
    }

    void loaded_text_is_exactly_what_the_document_holds()
    {
        QFETCH(QByteArray, bytes);
        // Rows with characters a document cannot hold bring a notice.
        ModalScript script({ModalScript::dismiss()});
        script.all_needed = false;
        auto tab = open(QStringLiteral("exact.txt"), bytes);
        QCOMPARE(tab->saved_text, tavri::TextFingerprint::of(tab->document_text()));
        QVERIFY(!tab->is_unsaved());
    }

    void large_file_loads_in_slices_and_is_never_written_while_loading()
    {
        QByteArray data;
        for (int line = 0; data.size() <= 8 * EditorTab::SYNC_LOAD_LIMIT; ++line)
            data += "line " + QByteArray::number(line) + " caf\xc3\xa9\r\n";
        auto tab = open(QStringLiteral("large.py"), data);
        QVERIFY(tab->load_error.isEmpty());
        QVERIFY(tab->is_loading());
        QVERIFY(tab->isReadOnly());
        QVERIFY(!tab->is_unsaved());
        QVERIFY(!tab->save());
        QCOMPARE(read_file(tab->file), data);
        tab->schedule_autosave();
        QVERIFY(!tab->autosave_timer->isActive());
        QSignalSpy loaded(tab.get(), &EditorTab::loaded);
        QTRY_VERIFY(tab->document()->characterCount() > 1);
        // The text comes in after the caret, which selects nothing.
        QCOMPARE(tab->textCursor().position(), 0);
        QCOMPARE(tab->textCursor().anchor(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        QCOMPARE(tab->textCursor().position(), 0);
        QCOMPARE(loaded.size(), 1);
        QVERIFY(!tab->isReadOnly());
        QCOMPARE(tab->document_text(), QString::fromUtf8(data).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(!tab->is_unsaved());
        QVERIFY(!tab->document()->isUndoAvailable());
        tab->insertPlainText(QStringLiteral("x"));
        QVERIFY(tab->is_unsaved());
        QVERIFY(tab->document()->isUndoAvailable());
        tab->save_error.clear();
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file).size(), data.size() - data.count('\r') + 1);
    }

    // A line far too long to lay out at once is held in pieces; the file never sees them.
    void a_very_long_line_is_saved_as_one_line_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("read at once") << 120000;
        QTest::newRow("read in slices") << 600000;
    }

    void a_very_long_line_is_saved_as_one_line()
    {
        QFETCH(int, length);
        const QByteArray data = "head\n" + long_line_bytes(length) + "\ntail\n";
        auto tab = open(QStringLiteral("long.txt"), data);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        QVERIFY(tab->document()->blockCount() > 4);
        QCOMPARE(tavri::line_count(*tab->document()), 4);
        QCOMPARE(tab->document_text().toUtf8(), data);
        QVERIFY(!tab->is_unsaved());
        // The gutter is as wide as for four short lines: pieces take no number.
        QCOMPARE(tab->line_number_area_width(), open(QStringLiteral("four.txt"), "a\nb\nc\nd")->line_number_area_width());
        QTextCursor cursor = tab->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("x"));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), data + "x");
    }

    // Keys at the seams between pieces act on the characters a user sees beside the caret.
    void keys_at_piece_breaks_edit_the_line_as_written()
    {
        const QByteArray line = long_line_bytes(120000);
        QByteArray expected = "head\n" + line + "\ntail";
        auto tab = open(QStringLiteral("keys.txt"), expected);
        tab->resize(500, 300);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        const int piece = tavri::LINE_PIECE_LENGTH;
        auto caret_to = [&tab](int block, bool at_end) {
            QTextCursor cursor(tab->document()->findBlockByNumber(block));
            if (at_end)
                cursor.movePosition(QTextCursor::EndOfBlock);
            tab->setTextCursor(cursor);
        };

        caret_to(2, false);  // the start of the line's second piece
        QTest::keyClick(tab.get(), Qt::Key_Backspace);
        expected.remove(5 + piece - 1, 1);
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QCOMPARE(tavri::column_number(tab->textCursor()), piece - 1);
        QVERIFY(tab->textCursor().atBlockStart());  // the caret keeps its row

        caret_to(3, true);  // the end of a piece in the middle of the line
        QTest::keyClick(tab.get(), Qt::Key_Delete);
        expected.remove(5 + 3 * piece - 1, 1);
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QVERIFY(tab->textCursor().atBlockEnd());

        QTextCursor middle(tab->document()->findBlockByNumber(4));
        middle.setPosition(middle.position() + 10);
        tab->setTextCursor(middle);
        QTest::keyClick(tab.get(), Qt::Key_Return);
        const int split = 5 + 3 * piece - 1 + 10;
        expected.insert(split, '\n');
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QCOMPARE(tavri::line_count(*tab->document()), 4);
        QCOMPARE(tavri::line_number(tab->textCursor().block()), 2);
        QCOMPARE(tavri::column_number(tab->textCursor()), 0);

        // Copy across pieces gives the line's characters; pasting lines into a piece splits it.
        QTextCursor selection(tab->document()->findBlockByNumber(1));
        selection.setPosition(selection.position() + 5);
        selection.setPosition(tab->document()->findBlockByNumber(3).position() + 7, QTextCursor::KeepAnchor);
        tab->setTextCursor(selection);
        tab->copy();
        QCOMPARE(QApplication::clipboard()->text().toUtf8(), expected.mid(10, 2 * piece + 1));
        QApplication::clipboard()->setText(QStringLiteral("A\nB"));
        tab->paste();
        expected.replace(10, 2 * piece + 1, "A\nB");
        QCOMPARE(tab->document_text().toUtf8(), expected);
        QCOMPARE(tavri::line_count(*tab->document()), 5);

        while (tab->document()->isUndoAvailable())
            tab->undo();
        QCOMPARE(tab->document_text().toUtf8(), "head\n" + line + "\ntail");
        QVERIFY(!tab->is_unsaved());
    }

    void closing_a_loading_tab_stops_and_writes_nothing()
    {
        QByteArray data(4 * EditorTab::SYNC_LOAD_LIMIT, 'a');
        for (qsizetype i = 80; i < data.size(); i += 81)
            data[i] = '\n';
        auto tab = open(QStringLiteral("closing.py"), data);
        QVERIFY(tab->is_loading());
        bool reached = false;
        tab->when_loaded([&reached] { reached = true; });
        tab.reset();
        QTest::qWait(200);
        QVERIFY(!reached);
        QCOMPARE(read_file(file(QStringLiteral("closing.py"))), data);
    }

    void another_programs_change_reloads_an_unchanged_tab_data()
    {
        QTest::addColumn<bool>("by_rename");
        QTest::newRow("rewritten in place") << false;
        QTest::newRow("replaced by a rename") << true;
    }

    void another_programs_change_reloads_an_unchanged_tab()
    {
        QFETCH(bool, by_rename);
        auto tab = open(QStringLiteral("watched.py"), "one\ntwo\n");
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        for (const QByteArray& text : {QByteArray("one\ntwo\nthree\n"), QByteArray("again\n")}) {
            if (by_rename) {
                write_file(tab->file + QStringLiteral(".new"), text);
                QFile::remove(tab->file);
                QFile::rename(tab->file + QStringLiteral(".new"), tab->file);
            } else {
                write_file(tab->file, text);
            }
            QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString::fromUtf8(text), 5000);
            QVERIFY(!tab->is_unsaved());
        }
        QVERIFY(!said.isEmpty());
        QVERIFY(said.last().first().toString().contains(QStringLiteral("reloaded")));
    }

    void another_programs_change_to_a_changed_tab_asks_once()
    {
        auto tab = open(QStringLiteral("both.py"), "mine\n");
        tab->insertPlainText(QStringLiteral("typed "));
        {
            ModalScript script({ModalScript::click(QStringLiteral("Keep my text"))});
            write_file(tab->file, "theirs\n");
            QTRY_VERIFY_WITH_TIMEOUT(script.all_answered(), 5000);
            QTest::qWait(100);
            // A second change is not asked about again.
            write_file(tab->file, "theirs, later\n");
            QTest::qWait(300);
        }
        QCOMPARE(tab->toPlainText(), QString("typed mine\n"));
        QVERIFY(tab->is_unsaved());
        // Save asks before writing over their file; Cancel keeps it.
        ModalScript::run([&] { QVERIFY(!tab->save()); }, {ModalScript::click(QStringLiteral("Cancel"))});
        QCOMPARE(read_file(tab->file), QByteArray("theirs, later\n"));
        ModalScript::run([&] { QVERIFY(tab->save()); }, {ModalScript::click(QStringLiteral("Save"))});
        QCOMPARE(read_file(tab->file), QByteArray("typed mine\n"));
        // Saved: the next change of theirs reloads the unchanged tab without a question.
        QTest::qWait(100);
        write_file(tab->file, "theirs at last\n");
        QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString("theirs at last\n"), 5000);
    }

    void reload_chosen_for_a_changed_tab_takes_the_file()
    {
        auto tab = open(QStringLiteral("reload.py"), "mine\n");
        tab->insertPlainText(QStringLiteral("typed "));
        ModalScript script({ModalScript::click(QStringLiteral("Reload"))});
        write_file(tab->file, "theirs\n");
        QTRY_COMPARE_WITH_TIMEOUT(tab->toPlainText(), QString("theirs\n"), 5000);
        QVERIFY(!tab->is_unsaved());
    }

    void deleted_file_keeps_the_tab_and_save_writes_it_again()
    {
        auto tab = open(QStringLiteral("deleted.py"), "kept\n");
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        QVERIFY(QFile::remove(tab->file));
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 5000);
        QCOMPARE(tab->toPlainText(), QString("kept\n"));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), QByteArray("kept\n"));
    }

    void empty_file_is_one_empty_line()
    {
        auto tab = open(QStringLiteral("empty.txt"), QByteArray());
        QCOMPARE(tab->blockCount(), 1);
        QCOMPARE(tab->toPlainText(), QString());
    }

    void undecodable_file_shows_read_only_notice_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bad utf-8") << "utf-8" << QByteArray("ok \xff\xfe not utf-8\n");
        QTest::newRow("utf-8 letters in ascii") << "ascii" << QByteArray("caf\xc3\xa9\n");
    }

    void undecodable_file_shows_read_only_notice()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        SKIP_UNLESS_KNOWN(encoding);
        settings->setValue(QStringLiteral("Encoding"), encoding);
        auto tab = open(QStringLiteral("binary.py"), bytes);
        QVERIFY(tab->load_error.isEmpty());
        QVERIFY(tab->is_undecodable());
        QCOMPARE(tab->toPlainText(), QString("Unsupported encoding"));
        QVERIFY(!tab->is_unsaved());
        QVERIFY(tab->isReadOnly());
        QVERIFY(tab->te);
        QCOMPARE(tab->te->text(), QString("Open in other program"));
        QCOMPARE(tab->te->geometry(), QRect(50, tab->font().pointSize() + 20, 200, 30));
        QVERIFY(tab->line_num->isHidden());
        QCOMPARE(left_margin(*tab), tab->line_number_area_width() + 7);

        tab->highlight_current_line();
        QVERIFY(tab->extraSelections().isEmpty());
        // Typing changes nothing, and saving writes nothing.
        QTest::keyClick(tab.get(), Qt::Key_ParenLeft);
        QTest::keyClick(tab.get(), Qt::Key_Return);
        QCOMPARE(tab->toPlainText(), QString("Unsupported encoding"));
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), bytes);
    }

    void unreadable_file_gives_load_error_data()
    {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("vanished") << "vanished";
        QTest::newRow("folder") << "folder";
        QTest::newRow("unknown encoding") << "encoding";
    }

    void unreadable_file_gives_load_error()
    {
        QFETCH(QString, case_name);
        const QString path = file(QStringLiteral("target.py"));
        if (case_name == "folder")
            QDir().mkpath(path);
        if (case_name == "encoding") {
            write_file(path, "x = 1\n");
            settings->setValue(QStringLiteral("Encoding"), QStringLiteral("no-such-encoding"));
        }
        EditorTab tab(path);
        QVERIFY2(tab.load_error.contains(path), qPrintable(tab.load_error));
        if (case_name == "encoding")
            QVERIFY(tab.load_error.contains("no-such-encoding"));
        QCOMPARE(tab.toPlainText(), QString());
        QVERIFY(tab.isReadOnly());
        // A tab that never read its file must not write over it.
        QVERIFY(!tab.save());
        if (case_name == "encoding")
            QCOMPARE(read_file(path), QByteArray("x = 1\n"));
        else if (case_name == "vanished")
            QVERIFY(!QFileInfo::exists(path));
    }

    void saves_line_feeds_and_every_character_as_it_is_data()
    {
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<bool>("edited");
        const QList<QPair<const char*, QByteArray>> characters = {
            {"no-break space", "\xc2\xa0"}, {"line separator", "\xe2\x80\xa8"}, {"tab", "\t"}};
        for (const auto& [name, bytes] : characters) {
            QTest::addRow("%s, untouched", name) << bytes << false;
            QTest::addRow("%s, next to an edit", name) << bytes << true;
        }
    }
    void saves_line_feeds_and_every_character_as_it_is()
    {
        QFETCH(QByteArray, character);
        QFETCH(bool, edited);
        const QByteArray line = "s = \"a" + character + "b\"";
        auto tab = open(QStringLiteral("crlf.py"), "a = 1\r\n" + line + "\r\n");
        QVERIFY(!tab->is_unsaved());
        if (edited) {
            QTextCursor cursor = tab->textCursor();
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("c\u00a0= 3"));
            QVERIFY(tab->is_unsaved());
        }
        QVERIFY(tab->save());
        QVERIFY(tab->save_error.isEmpty());
        QCOMPARE(read_file(tab->file), "a = 1\n" + line + "\n" + (edited ? QByteArray("c\xc2\xa0= 3") : QByteArray()));
        QVERIFY(!tab->is_unsaved());
    }

    void a_character_the_editor_cannot_keep_is_never_written_without_consent()
    {
        // A paragraph separator inside a line becomes a line break in the editor.
        const QByteArray original = "s = \"a\xe2\x80\xa9" "b\"\n";
        std::unique_ptr<EditorTab> tab;
        {
            ModalScript told({[](QWidget* box) { static_cast<QDialog*>(box)->accept(); }});
            tab = open(QStringLiteral("sep.py"), original);
            QVERIFY(told.all_answered());
        }
        QVERIFY(tab->altered_on_load.contains("U+2029"));
        {
            ModalScript refuse({[](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click(); }});
            QVERIFY(!tab->save());
            QVERIFY(refuse.all_answered());
            QCOMPARE(read_file(tab->file), original);
        }
        ModalScript agree({[](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Save)->click(); }});
        QVERIFY(tab->save());
        QVERIFY(agree.all_answered());
        QCOMPARE(read_file(tab->file), QByteArray("s = \"a\nb\"\n"));
    }

    void save_stops_the_autosave_timer()
    {
        auto tab = open(QStringLiteral("timer.py"), "x");
        tab->autosave_timer->start(1000);
        QVERIFY(tab->save());
        QVERIFY(!tab->autosave_timer->isActive());
    }

    void saves_in_the_encoding_of_the_moment()
    {
        auto tab = open(QStringLiteral("enc.txt"), "caf\xc3\xa9\n");
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-16"));
        QVERIFY2(tab->save(), qPrintable(tab->save_error));
        const auto expected = tavri::encode_text(QStringLiteral("caf\u00e9\n"), QStringLiteral("utf-16"));
        QVERIFY(expected);
        QCOMPARE(read_file(tab->file), *expected);
        QVERIFY(read_file(tab->file) != QByteArray("caf\xc3\xa9\n"));
    }

    void unencodable_text_keeps_the_file_and_the_tab_unsaved_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("added");
        // A lone surrogate has no UTF-8 form.
        QTest::newRow("utf-8") << "utf-8" << QString(QChar(0xD800));
        QTest::newRow("ascii") << "ascii" << QString("caf\u00e9");
        QTest::newRow("iso8859-1") << "iso8859-1" << QString("\u20ac");
    }

    void unencodable_text_keeps_the_file_and_the_tab_unsaved()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, added);
        SKIP_UNLESS_KNOWN(encoding);
        settings->setValue(QStringLiteral("Encoding"), encoding);
        const QByteArray original("keep me\n");
        auto tab = open(QStringLiteral("keep.txt"), original);
        QTextCursor cursor = tab->textCursor();
        cursor.insertText(added);
        QVERIFY(!tab->save());
        QVERIFY2(tab->save_error.contains(tab->file), qPrintable(tab->save_error));
        QCOMPARE(read_file(tab->file), original);
        QVERIFY(tab->is_unsaved());
        auto* box = tab->findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), tab->save_error);
        // A second failure reuses the box rather than stacking another.
        QVERIFY(!tab->save());
        QCOMPARE(tab->findChildren<QMessageBox*>().size(), 1);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.txt"}));
    }

    void unwritable_path_reports_and_keeps_the_tab_unsaved()
    {
        auto tab = open(QStringLiteral("gone.txt"), "old");
        QFile::remove(tab->file);
        QDir().mkpath(tab->file + QStringLiteral("/inside"));
        tab->insertPlainText(QStringLiteral("new "));
        QVERIFY(!tab->save());
        QVERIFY(tab->save_error.contains(tab->file));
        QVERIFY(QFileInfo(tab->file + QStringLiteral("/inside")).isDir());
        QVERIFY(tab->is_unsaved());
        // Once the path is free again the same tab saves normally.
        QDir(tab->file).removeRecursively();
        QVERIFY(tab->save());
        QCOMPARE(read_file(tab->file), QByteArray("new old"));
        QVERIFY(tab->save_error.isEmpty());
    }

    void gutter_width_follows_the_digits()
    {
        auto tab = shown_tab(QString("x\n").repeated(98));
        QCOMPARE(tab->blockCount(), 99);
        const int nine = tab->fontMetrics().boundingRect(u'9').width();
        const int two_digits = std::max(45, 5 + (nine + 1) * 5);
        const int three_digits = std::max(45, 5 + (nine + 1) * 6);
        QCOMPARE(tab->line_number_area_width(), two_digits);
        QCOMPARE(left_margin(*tab), two_digits + 7);
        QCOMPARE(tab->line_num->width(), two_digits);

        QTextCursor cursor = tab->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n"));
        QCOMPARE(tab->blockCount(), 100);
        // The margin follows the block count at once; the gutter follows at the resize that
        // the narrower viewport itself brings.
        QCOMPARE(left_margin(*tab), three_digits + 7);
        QCOMPARE(tab->line_num->width(), three_digits);
        tab->resize(520, 300);
        QCOMPARE(tab->line_num->width(), three_digits);
        QCOMPARE(tab->line_num->geometry().topLeft(), tab->contentsRect().topLeft());
        QCOMPARE(tab->line_num->height(), tab->contentsRect().height());
        // The gutter paints on its own without trouble.
        QVERIFY(!tab->line_num->grab().isNull());
    }

    // Settings' font size typed as 400 and then 9: the text and the numbers come back at once,
    // not behind the margin made for 400 points until the caret moves.
    void a_font_change_lays_out_the_gutter_and_the_text()
    {
        auto tab = shown_tab(QString("x = 1\n").repeated(120));
        for (const int size : {400, 9}) {
            QFont font = tab->font();
            font.setPointSize(size);
            tab->setFont(font);
            QCoreApplication::processEvents();
            QCOMPARE(left_margin(*tab), tab->line_number_area_width() + 7);
            QCOMPARE(tab->line_num->width(), tab->line_number_area_width());
        }
        QVERIFY(tab->viewport()->width() > 300);
        QVERIFY(tab->line_num->isVisible());
    }

    // Keys typed while a large file loads wait for its text and then go in as typed, with a
    // Save asked for between them; the status line says so at the first key.
    void keys_typed_while_loading_go_in_once_the_text_is_in()
    {
        QByteArray data;
        for (int line = 0; data.size() <= 16 * EditorTab::SYNC_LOAD_LIMIT; ++line)
            data += "line " + QByteArray::number(line) + "\n";
        auto tab = open(QStringLiteral("ahead.py"), data);
        tab->show();
        QVERIFY(tab->is_loading());
        QSignalSpy said(tab.get(), &EditorTab::status_message);
        // Looking around in what has come in acts at once (a read-only editor scrolls).
        QTRY_VERIFY(tab->blockCount() > 100);
        QTest::keyClick(tab.get(), Qt::Key_PageDown);
        QVERIFY(tab->verticalScrollBar()->value() > 0);
        QCOMPARE(said.size(), 0);
        // Tab too waits, instead of moving the focus as in a read-only editor.
        type(tab.get(), "ab\t");
        QCOMPARE(said.size(), 1);
        QVERIFY(said.first().first().toString().contains("still loading"));
        QVERIFY(!tab->save());
        // Once a key waits, the keys after it wait too, so End is taken after the save.
        QTest::keyClick(tab.get(), Qt::Key_End);
        type(tab.get(), "c");
        QCOMPARE(said.size(), 1);
        QVERIFY(tab->is_loading());
        QCOMPARE(read_file(tab->file), data);

        QTRY_VERIFY_WITH_TIMEOUT(!tab->is_loading(), 20000);
        QList<QByteArray> lines = data.split('\n');
        const QByteArray saved = read_file(tab->file);
        QList<QByteArray> saved_lines = saved.split('\n');
        // At the caret, which stays at the start while a file loads.
        QVERIFY2(QRegularExpression("^ab +line 0$").match(QString::fromUtf8(saved_lines.value(0))).hasMatch(),
                 saved_lines.value(0).constData());
        saved_lines[0] = lines[0];
        QCOMPARE(saved_lines, lines);
        QCOMPARE(tab->document_text().section(u'\n', 0, 0).toUtf8(), saved.split('\n').value(0) + "c");
        QVERIFY(tab->is_unsaved());
    }

    void gutter_width_formula_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("digits");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("9") << 9 << 1;
        QTest::newRow("10") << 10 << 2;
        QTest::newRow("1000") << 1000 << 4;
    }

    void gutter_width_formula()
    {
        QFETCH(int, lines);
        QFETCH(int, digits);
        auto tab = open(QStringLiteral("n.txt"), QByteArray("x\n").repeated(lines - 1));
        QCOMPARE(tab->blockCount(), lines);
        const int nine = tab->fontMetrics().boundingRect(u'9').width();
        QCOMPARE(tab->line_number_area_width(), std::max(45, 5 + (nine + 1) * (digits + 3)));
    }

    void current_line_tint()
    {
        auto tab = open(QStringLiteral("tint.txt"), "one\ntwo");
        QPalette palette = tab->palette();
        palette.setColor(QPalette::Window, QColor(240, 240, 240));
        tab->setPalette(palette);
        QTextCursor cursor = tab->textCursor();
        cursor.setPosition(1);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        tab->setTextCursor(cursor);
        tab->highlight_current_line();
        const auto selections = tab->extraSelections();
        QCOMPARE(selections.size(), 1);
        QCOMPARE(selections[0].format.background().color(), QColor(230, 230, 230));
        QVERIFY(selections[0].format.property(QTextFormat::FullWidthSelection).toBool());
        QVERIFY(!selections[0].cursor.hasSelection());
        QCOMPARE(selections[0].cursor.position(), 6);

        palette.setColor(QPalette::Window, QColor(5, 100, 9));
        tab->setPalette(palette);
        tab->highlight_current_line();
        QCOMPARE(tab->extraSelections()[0].format.background().color(), QColor(0, 90, 0));
    }

    void word_under_caret_and_completion_insert()
    {
        auto tab = open(QStringLiteral("w.py"), "x = pri + 1");
        place(*tab, "x = pr|i + 1");
        QCOMPARE(tab->cursor_word(), QString("pri"));
        tab->insert_completion(QStringLiteral("print"));
        QCOMPARE(marked(*tab), QString("x = print| + 1"));
        place(*tab, "x = |");
        QCOMPARE(tab->cursor_word(), QString());
        tab->insert_completion(QStringLiteral("len"));
        QCOMPARE(marked(*tab), QString("x = len|"));
    }

    void keys_through_real_events_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::newRow("paren pair then step over") << "|" << "()" << "()|";
        QTest::newRow("filled pair types the closing") << "|" << "(a)" << "(a)|)";
        QTest::newRow("bracket wraps selection") << "^word|" << "[" << "[word|]";
        QTest::newRow("less alone") << "|" << "<" << "<|";
        QTest::newRow("quote at end pairs") << "x = |" << "'" << "x = '|'";
        QTest::newRow("quote before letter") << "|x" << "\"" << "\"|x";
        QTest::newRow("backspace pair") << "(|)" << "\b" << "|";
        QTest::newRow("backspace step") << "        |" << "\b" << "    |";
        QTest::newRow("backspace at start") << "|)" << "\b" << "|)";
        QTest::newRow("tab indents lines") << "^a\nb|" << "\t" << "    a\n    b|";
        QTest::newRow("return indented bracket") << "    f(|)" << "\n" << "    f(\n        \n    |)";
        QTest::newRow("return aligns after paren") << "print(a, |)" << "\n" << "print(a, \n      |)";
        QTest::newRow("brace steps over giving up selection") << "{|}a^" << "}" << "{}a|";
        QTest::newRow("paren step with selection before") << "^x(|)" << ")" << "x(|)";
        QTest::newRow("undo takes the whole pair") << "|" << "(" << "(|)";
    }

    void keys_through_real_events()
    {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        auto tab = open(QStringLiteral("keys.py"), QByteArray());
        place(*tab, before);
        type(tab.get(), keys);
        QCOMPARE(marked(*tab), after);
        if (QByteArray(QTest::currentDataTag()) == "undo takes the whole pair") {
            tab->undo();
            QCOMPARE(tab->toPlainText(), QString());
        }
    }

    void tab_size_is_read_at_each_key()
    {
        auto tab = open(QStringLiteral("size.py"), QByteArray());
        type(tab.get(), "\t");
        settings->setValue(QStringLiteral("Tab size"), 2);
        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("      |"));
    }

    void modifiers_do_not_change_the_rules()
    {
        auto tab = open(QStringLiteral("mods.py"), QByteArray());
        place(*tab, "f(|)");
        QTest::keyClick(tab.get(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(marked(*tab), QString("f(\n    \n|)"));
        place(*tab, "(|)");
        QTest::keyClick(tab.get(), Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(marked(*tab), QString("|"));
    }

    void tab_words_of_the_highlighter_indent_after_return()
    {
        auto tab = open(QStringLiteral("words.py"), QByteArray());
        tab->set_highlighter(words_highlighter());
        QCOMPARE(tab->highlighter->tab_words, QStringList({"def", "if", "else"}));
        place(*tab, "    def f():|");
        type(tab.get(), "\n");
        QCOMPARE(marked(*tab), QString("    def f():\n        |"));
    }

    void set_highlighter_builds_completer()
    {
        auto tab = open(QStringLiteral("c.py"), QByteArray());
        auto* first = words_highlighter();
        tab->set_highlighter(first);
        QCOMPARE(first->formatter()->attached_document(), tab->document());
        QVERIFY(tab->completer);
        QCOMPARE(tab->completer->widget(), tab.get());
        QCOMPARE(tab->completer->caseSensitivity(), Qt::CaseInsensitive);
        QCOMPARE(tab->completer->completionModel()->rowCount(), 4);

        // A highlighter without words keeps the completer; the old highlighter is released.
        QPointer<Highlighter> old = first;
        QPointer<QCompleter> completer = tab->completer;
        const QString plain = file(QStringLiteral("plain.hl"));
        write_file(plain, "\\d+ = {\"foreground\": [1, 2, 3]};");
        tab->set_highlighter(new Highlighter(plain));
        QVERIFY(!old);
        QCOMPARE(tab->completer, completer.data());
        QCOMPARE(tab->highlighter->formatter()->attached_document(), tab->document());
    }

    void completion_popup_and_tab_acceptance()
    {
        auto tab = shown_tab();
        tab->set_highlighter(words_highlighter());
        type(tab.get(), "x = pr");
        QAbstractItemView* popup = tab->completer->popup();
        QVERIFY(popup->isVisible());
        QCOMPARE(tab->completer->completionPrefix(), QString("pr"));
        QCOMPARE(tab->completer->completionCount(), 3);
        QCOMPARE(tab->completer->completionModel()->index(0, 0).data().toString(), QString("print"));
        QCOMPARE(tab->completer->completionModel()->index(1, 0).data().toString(), QString("property"));
        QCOMPARE(tab->completer->completionModel()->index(2, 0).data().toString(), QString("Print"));
        QCOMPARE(popup->width(), 200);

        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("x = print|"));
        QVERIFY(!popup->isVisible());

        // A full word is not completed again: Tab indents. A space closes the popup.
        type(tab.get(), " ");
        QVERIFY(!popup->isVisible());
        type(tab.get(), "P");
        QVERIFY(popup->isVisible());
        QCOMPARE(tab->completer->currentCompletion(), QString("print"));
        type(tab.get(), "rint\t");
        QCOMPARE(marked(*tab), QString("x = print Print    |"));
    }

    void completion_switch_off()
    {
        settings->setValue(QStringLiteral("Completer"), 0);
        auto tab = shown_tab();
        tab->set_highlighter(words_highlighter());
        type(tab.get(), "pr");
        QVERIFY(!tab->completer->popup()->isVisible());
        type(tab.get(), "\t");
        QCOMPARE(marked(*tab), QString("pr    |"));
    }

    void text_drop_inserts_text()
    {
        auto tab = shown_tab(QStringLiteral("ab"));
        auto* data = new QMimeData;
        data->setText(QStringLiteral("XY"));
        const QPointF point = tab->cursorRect(tab->textCursor()).center();  // caret at the start
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &drop);
        QCOMPARE(tab->toPlainText(), QString("XYab"));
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
        data.setData(QStringLiteral("application/x-unknown"), "x");
        QDragEnterEvent enter(QPoint(60, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
    }
};

TAVRI_TEST_MAIN(TestEditorTab)
#include "test_editortab.moc"
