#include "textedit.h"

#include "labels.h"
#include "editortab.h"
#include "findwindow.h"
#include "functions.h"
#include "idewindow.h"
#include "settings.h"
#include "texts.h"

#include <QContextMenuEvent>
#include <QDesktopServices>

const QString TextEditMenu::GOOGLE = QStringLiteral("https://www.google.com");
const QString TextEditMenu::STACK_OVERFLOW = QStringLiteral("https://stackoverflow.com");

TextEditMenu::TextEditMenu(EditorTab* editor, IdeWindow* main_window) : QMenu(editor), p(editor), ide(main_window)
{
    for (TextEditMenu* earlier : editor->findChildren<TextEditMenu*>(Qt::FindDirectChildrenOnly)) {
        if (earlier == this)
            continue;
        editor->removeEventFilter(earlier);
        editor->viewport()->removeEventFilter(earlier);
        // Its own item may be running this very change, so it goes once control is back.
        earlier->deleteLater();
    }
    lang_s = tavri::open_group(QStringLiteral("Settings"));

    undo = add_item(QKeySequence::Undo);
    connect(undo, &QAction::triggered, p, &QPlainTextEdit::undo);
    redo = add_item(QKeySequence::Redo);
    connect(redo, &QAction::triggered, p, &QPlainTextEdit::redo);
    addSeparator();
    cut = add_item(QKeySequence::Cut);
    connect(cut, &QAction::triggered, p, &QPlainTextEdit::cut);
    copy = add_item(QKeySequence::Copy);
    connect(copy, &QAction::triggered, p, &QPlainTextEdit::copy);
    paste = add_item(QKeySequence::Paste);
    connect(paste, &QAction::triggered, p, &QPlainTextEdit::paste);
    select_all = add_item(QKeySequence::SelectAll);
    connect(select_all, &QAction::triggered, p, &QPlainTextEdit::selectAll);
    addSeparator();
    find = add_item(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        FindWindow window(p);
        window.exec();
    });
    addSeparator();
    start = add_item(QKeySequence(QStringLiteral("F5")));
    connect(start, &QAction::triggered, this, [this] { ide->start_program(p); });
    debug = add_item(QKeySequence(QStringLiteral("Shift+F5")));
    connect(debug, &QAction::triggered, this, [this] { ide->debug_program(p); });
    addSeparator();
    search = addMenu(QString());
    search_in_g = search->addAction(QString());
    connect(search_in_g, &QAction::triggered, this, [this] { web_search(GOOGLE); });
    search_in_so = search->addAction(QString());
    connect(search_in_so, &QAction::triggered, this, [this] { web_search(STACK_OVERFLOW); });

    // Context-menu events of a scroll area arrive at its viewport, keyboard ones at the editor.
    viewport_ = editor->viewport();
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
}

QAction* TextEditMenu::add_item(const QKeySequence& shortcut)
{
    return tavri::add_menu_item(this, shortcut);
}

QString TextEditMenu::language()
{
    return tavri::stored_language(*lang_s);
}

void TextEditMenu::relabel()
{
    const QString code = language();
    tavri::label_actions(code, {{undo, "undo"}, {redo, "redo"}, {cut, "cut"}, {copy, "copy"},
                                {paste, "paste"}, {select_all, "select_all"}, {find, "find_btn"},
                                {start, "start_btn"}, {debug, "debug_btn"}, {search_in_g, "search_in_g"},
                                {search_in_so, "search_in_so"}});
    search->setTitle(tavri::text("search", code));
}

void TextEditMenu::context_menu(const QPoint& global_position)
{
    relabel();
    popup(global_position);
}

void TextEditMenu::web_search(const QString& service)
{
    QDesktopServices::openUrl(tavri::search_url(service, p->textCursor().selectedText()));
}

bool TextEditMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && (watched == p || watched == viewport_)) {
        context_menu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QMenu::eventFilter(watched, event);
}
