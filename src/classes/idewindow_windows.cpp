// Detached editor windows and presentation mode. An editor leaves the container and comes back
// as the same object, so its fields, undo history and connections stay with it.
#include "closerouter.h"
#include "paths.h"
#include "editortab.h"
#include "idewindow.h"
#include "settings.h"
#include "tabwidget.h"
#include "textedit.h"
#include "texteditfullscreen.h"
#include "texteditwindow.h"

namespace {
const QSize FIRST_WINDOW_SIZE(700, 500);
}

void IdeWindow::wire_editor_menu(TextEditMenu* menu)
{
    connect(menu, &TextEditMenu::start_requested, this, [this](QWidget* editor) { start_program(editor); });
    connect(menu, &TextEditMenu::debug_requested, this, [this](QWidget* editor) { debug_program(editor); });
    if (auto window_menu = qobject_cast<TextEditWindowMenu*>(menu))
        connect(window_menu, &TextEditWindowMenu::close_requested, this, &IdeWindow::close_window_mode);
}

void IdeWindow::new_window(int index)
{
    auto editor = qobject_cast<EditorTab*>(editor_tabs->widget(index));
    if (!editor)
        return;
    editor_tabs->removeTab(index);
    wire_editor_menu(new TextEditWindowMenu(editor));
    new CloseRouter(editor, [this, editor](QCloseEvent* event) { close_window(event, editor); });
    // Under an application style sheet a widget made a window falls back to the font it was
    // first polished with; the editor keeps the one it has.
    const QFont kept = editor->font();
    editor->setParent(nullptr, Qt::Window);
    editor->setFont(kept);
    editor->resize(editor->size().expandedTo(FIRST_WINDOW_SIZE));
    detached_editors_.append(editor);
    editor->show();
    // Typing goes on in the new window at once.
    editor->activateWindow();
    editor->setFocus();
}

void IdeWindow::presentation_mode()
{
    EditorTab* editor = current_editor();
    if (!editor)
        return;
    editor_tabs->removeTab(editor_tabs->currentIndex());
    wire_editor_menu(new TextEditFullscreenMenu(editor));
    new CloseRouter(editor, [this, editor](QCloseEvent* event) { close_window(event, editor); });
    const QFont kept = editor->font();  // see new_window
    editor->setParent(nullptr, Qt::Window);
    QFont font = kept;
    if (font.pointSize() > 0)
        font.setPointSize(font.pointSize() * 2);
    else
        font.setPixelSize(font.pixelSize() * 2);
    editor->setFont(font);
    detached_editors_.append(editor);
    editor->showFullScreen();
    editor->activateWindow();
    editor->setFocus();
}

void IdeWindow::close_window(QCloseEvent* event, QWidget* widget)
{
    event->ignore();
    close_window_mode(widget);
}

void IdeWindow::close_window_mode(QWidget* window)
{
    auto editor = qobject_cast<EditorTab*>(window);
    if (!editor || editor_tabs->indexOf(editor) >= 0)
        return;
    editor->setWindowState(Qt::WindowNoState);
    CloseRouter::remove_from(editor);
    if (const auto font = tavri::read_font(*settings, QStringLiteral("Font")))
        editor->setFont(*font);
    wire_editor_menu(new TextEditMenu(editor));
    detached_editors_.removeAll(editor);
    editor_tabs->setCurrentIndex(editor_tabs->addTab(editor, tavri::as_label(editor->filename)));
    // A tab back from its window names its folder, unlike a freshly opened one.
    editor_tabs->setTabToolTip(editor_tabs->currentIndex(), editor->path);
    editor->setFocus();
    // Once more now that it is a tab again (see new_window).
    if (const auto font = tavri::read_font(*settings, QStringLiteral("Font")))
        editor->setFont(*font);
}
