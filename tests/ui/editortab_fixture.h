#pragma once
// What the editor tab's tests share: a temporary folder with the settings they need, tabs made
// from files, and helpers that type, mark and compare.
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
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QTextBlock>
#include <limits>
#include <memory>

using tavri::test::read_file;
using tavri::test::write_file;

namespace {

// The text with "|" at the caret (and "^" at the selection's other end, when there is one).
inline QString marked(const EditorTab& tab)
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

inline void place(EditorTab& tab, const QString& marked_text)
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
inline int left_margin(const EditorTab& tab)
{
    return tab.viewport()->geometry().left() - tab.contentsRect().left();
}

// Types `keys` into `tab` as real key events: "\n" is Return, "\b" Backspace, "\t" Tab.
inline void type(QWidget* tab, const QString& keys)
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
inline QByteArray long_line_bytes(int length)
{
    QByteArray line(length, 'a');
    for (int i = 0; i < length; ++i)
        line[i] = static_cast<char>('a' + i % 26);
    return line;
}

// The line the long-line faults were found with, `length` characters of it: words of nine
// characters, so a break between pieces of ten falls inside a word.
inline QString word_line(int length)
{
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("k%1 ").arg(i, 7, 10, QLatin1Char('0'));
    return line.left(length);
}

// Presses the keys of `script` into `widget`: space-separated tokens, each a single character
// typed or a key sequence ("Ctrl+Home"), with "*n" after it for n presses.
inline void press(QWidget* widget, const QString& script)
{
    for (const QString& token : script.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype star = token.lastIndexOf(u'*');
        const bool repeated = star > 0 && token.size() > 1;
        const QString name = repeated ? token.left(star) : token;
        const int count = repeated ? token.mid(star + 1).toInt() : 1;
        for (int i = 0; i < count; ++i) {
            if (name.size() == 1) {
                QTest::keyClick(widget, name.at(0).toLatin1());
            } else {
                const QKeyCombination key = QKeySequence::fromString(name)[0];
                QTest::keyClick(widget, key.key(), key.keyboardModifiers());
            }
        }
    }
}

// Where the caret and the other end of the selection stand in the text as written, with the
// caret's line and column: the same in a tab with pieces and in one without.
struct LogicalCaret {
    int position = 0;
    int anchor = 0;
    int line = 0;
    int column = 0;
    bool operator==(const LogicalCaret& other) const
    {
        return position == other.position && anchor == other.anchor && line == other.line && column == other.column;
    }
};

inline LogicalCaret logical_caret(const EditorTab& tab)
{
    const QTextCursor cursor = tab.textCursor();
    const QTextDocument& document = *tab.document();
    return {tavri::text_position(document, cursor.position()), tavri::text_position(document, cursor.anchor()),
            tavri::line_number(cursor.block()), tavri::column_number(cursor)};
}

// The blocks of a document, "+" before each that continues a line, "|" at the caret.
inline QString blocks_of(const EditorTab& tab)
{
    QString out;
    const QTextCursor cursor = tab.textCursor();
    for (QTextBlock block = tab.document()->firstBlock(); block.isValid(); block = block.next()) {
        QString text = block.text();
        if (block.contains(cursor.position()) || (cursor.position() == block.position() + block.length() - 1))
            text.insert(cursor.position() - block.position(), u'|');
        out += (tavri::continues_line(block) ? QStringLiteral("+[") : QStringLiteral(" [")) + text + u']';
    }
    return out;
}

inline QString describe(const LogicalCaret& caret)
{
    return QStringLiteral("caret %1 (line %2, column %3), anchor %4")
        .arg(caret.position)
        .arg(caret.line)
        .arg(caret.column)
        .arg(caret.anchor);
}

// Puts the caret and anchor at places of the text as written; `earlier` picks the end of the
// piece before rather than the start of the next where a place is a break between pieces.
inline void select_places(EditorTab& tab, int anchor, int position, bool earlier)
{
    const QTextDocument& document = *tab.document();
    QTextCursor cursor = tab.textCursor();
    cursor.setPosition(tavri::document_position(document, anchor, earlier));
    cursor.setPosition(tavri::document_position(document, position, earlier), QTextCursor::KeepAnchor);
    tab.setTextCursor(cursor);
}

}  // namespace

// Encodings other than UTF-8 come with the converter table; without it those rows say so.
#define SKIP_UNLESS_KNOWN(encoding)                                                             \
    if (!tavri::is_known_encoding(encoding))                                                    \
    QSKIP(qPrintable(QStringLiteral("the encoding %1 is not available in this build").arg(encoding)))

class EditorTabFixture {
protected:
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

    // What every test starts from.
    void set_up()
    {
        dir = std::make_unique<QTemporaryDir>();
        settings = tavri::open_group(QStringLiteral("Settings"));
        settings->clear();
        settings->setValue(QStringLiteral("Encoding"), QStringLiteral("utf-8"));
        settings->setValue(QStringLiteral("Tab size"), 4);
        settings->setValue(QStringLiteral("Completer"), 1);
    }
};
