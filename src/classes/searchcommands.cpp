/*
 * Adds the Replace and Find in files actions to the menus and carries them out through the main
 * window's face. Replace runs as a modal dialog on the current tab, while Find in files keeps one
 * lasting window whose chosen results come back through a callback. That callback opens the file,
 * checks that its tab really is current, and selects the match once the text has loaded.
 */
#include "searchcommands.h"

#include "defaults.h"
#include "editortab.h"
#include "findinfileswindow.h"
#include "labels.h"
#include "linepieces.h"
#include "paths.h"
#include "replacewindow.h"
#include "texts.h"
#include "windowface.h"

#include <QTextBlock>

SearchCommands::SearchCommands(WindowFace* window, QMenu* edit_menu, QMenu* project_menu)
    : QObject(window->widget()), window_(window)
{
    replace_btn = new QAction(window->widget());
    replace_btn->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    connect(replace_btn, &QAction::triggered, this, &SearchCommands::show_replace_window);
    edit_menu->addAction(replace_btn);
    find_in_files_btn = new QAction(window->widget());
    find_in_files_btn->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    connect(find_in_files_btn, &QAction::triggered, this, &SearchCommands::show_find_in_files);
    project_menu->addSeparator();
    project_menu->addAction(find_in_files_btn);
    // Labelled as the menus open, in the interface language of that moment.
    connect(edit_menu, &QMenu::aboutToShow, this, &SearchCommands::relabel);
    connect(project_menu, &QMenu::aboutToShow, this, &SearchCommands::relabel);
    // Gives the actions their text before either menu has been opened.
    relabel();
}

void SearchCommands::relabel()
{
    tavri::label_actions(tavri::current_language(), {{replace_btn, "replace_btn"}, {find_in_files_btn, "find_in_files_btn"}});
}

void SearchCommands::show_replace_window()
{
    if (EditorTab* tab = window_->current_editor()) {
        // Lives on the stack: exec() returns when the dialog closes, and each opening starts with
        // a new one.
        ReplaceWindow window(tab);
        window.exec();
    }
}

FindInFilesWindow* SearchCommands::find_in_files_window()
{
    // The QPointer turns null if the window is destroyed, and the next call then makes another.
    if (!find_in_files_) {
        find_in_files_ = new FindInFilesWindow(window_->widget(), [this](const QString& path, int line, int column, int length) {
            if (EditorTab* tab = open_file(path))
                select_in_tab(tab, line, column, length);
        });
        // Stays beside the main window, which keeps taking keys while results are open.
        find_in_files_->setModal(false);
    }
    return find_in_files_;
}

EditorTab* SearchCommands::open_file(const QString& path)
{
    window_->add_tab(path);
    EditorTab* tab = window_->current_editor();
    // Success is judged by the tab that is current afterwards. If the file did not open, another
    // tab may still be current, and the comparison keeps the selection from landing there.
    return tab && tab->file == tavri::to_slashes(path) ? tab : nullptr;
}

void SearchCommands::show_find_in_files()
{
    FindInFilesWindow* window = find_in_files_window();
    window->relabel();
    EditorTab* tab = window_->current_editor();
    // The project's folder comes first, then that of the current tab, then the USER() folder when
    // there is no tab.
    QString folder = window_->project_folder().value_or(QString());
    if (folder.isEmpty())
        folder = tab ? tab->path : tavri::USER();
    // A folder chosen in the open window stays until it is closed.
    if (!window->isVisible() || window->folder().isEmpty())
        window->set_folder(folder);
    if (tab) {
        const QString selected = tavri::selected_text(tab->textCursor());
        // Without a one-line selection the previous query stays in the field.
        if (!selected.isEmpty() && !selected.contains(u'\n'))
            window->find_line->setText(selected);
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->find_line->setFocus();
    window->find_line->selectAll();
}

void SearchCommands::select_in_tab(EditorTab* tab, int line, int column, int length)
{
    // The callback may run after the tab has been closed, so it holds a guarded pointer.
    QPointer<EditorTab> guard(tab);
    tab->when_loaded([guard, line, column, length] {
        if (!guard)
            return;
        const QTextDocument& document = *guard->document();
        // Line and column are places of the text as written; a long line held as pieces maps
        // them through its pieces.
        const int line_start = tavri::text_position(document, tavri::line_block(document, line).position());
        // The file may be shorter than when it was searched, so both ends are capped. With a limit
        // of 100, a line starting at 90 and column 15, start and end both become 100 and only a
        // caret is set.
        const int limit = int(tavri::text_length(document));
        const int start = std::min(line_start + column, limit);
        const int end = std::min(start + length, limit);
        QTextCursor cursor = guard->textCursor();
        cursor.setPosition(tavri::document_position(document, start));
        if (end > start)
            cursor.setPosition(tavri::document_position(document, end, true), QTextCursor::KeepAnchor);
        guard->setTextCursor(cursor);
        guard->centerCursor();
        // The keys go to the file now, not to the results.
        guard->window()->raise();
        guard->window()->activateWindow();
        guard->setFocus();
    });
}
