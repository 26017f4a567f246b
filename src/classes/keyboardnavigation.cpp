/*
 * Turns key presses in the main window into tab switches, menu bar focus and caret jumps. Fixed
 * keys are QShortcut objects and the Go to line action; a lone Alt has no shortcut of its own, so
 * an application-wide event filter recognises it from a press and a release, keeping its state in
 * alt_alone_ in between. Go to line runs from ask_line(), which checks the tab and asks for a
 * number, to go_to_line(), which moves the caret once the text is loaded.
 */
#include "keyboardnavigation.h"

#include "editortab.h"
#include "linepieces.h"
#include "mnemonickeeper.h"
#include "texts.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>

KeyboardNavigation::KeyboardNavigation(QMainWindow* window, QTabWidget* tabs)
    : QObject(window), window_(window), tabs_(tabs)
{
    auto bind = [this, window](const char* keys, int steps) {
        auto shortcut = new QShortcut(QKeySequence(QLatin1String(keys)), window);
        connect(shortcut, &QShortcut::activated, this, [this, steps] { switch_tab(steps); });
    };
    bind("Ctrl+Tab", 1);
    bind("Ctrl+PgDown", 1);
    bind("Ctrl+Shift+Tab", -1);
    // Shift+Tab arrives as Backtab.
    bind("Ctrl+Shift+Backtab", -1);
    bind("Ctrl+PgUp", -1);
    auto f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    connect(f10, &QShortcut::activated, this, &KeyboardNavigation::open_menu_bar);

    go_to_line_btn = new QAction(window);
    go_to_line_btn->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    connect(go_to_line_btn, &QAction::triggered, this, &KeyboardNavigation::ask_line);
    window->addAction(go_to_line_btn);

    MnemonicKeeper::install();
    // Installed on the application, the filter sees events for objects in other windows too, hence
    // the active-window tests in eventFilter().
    qApp->installEventFilter(this);
}

void KeyboardNavigation::relabel(const QString& code)
{
    go_to_line_btn->setText(tavri::text("go_to_line_btn", code));
    MnemonicKeeper::mark_menu_bar(window_->menuBar());
    MnemonicKeeper::mark_open_dialogs();
}

void KeyboardNavigation::switch_tab(int steps)
{
    if (!tabs_ || tabs_->count() < 2)
        return;
    const int count = tabs_->count();
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder: with 3 tabs, going back from 0 gives -1, then 2, and going on from 2 gives 0.
    tabs_->setCurrentIndex(((tabs_->currentIndex() + steps) % count + count) % count);
    if (QWidget* page = tabs_->currentWidget())
        page->setFocus(Qt::TabFocusReason);
}

void KeyboardNavigation::open_menu_bar()
{
    QMenuBar* bar = window_->menuBar();
    for (QAction* action : bar->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            bar->setFocus(Qt::ShortcutFocusReason);
            bar->setActiveAction(action);
            return;
        }
    }
}

void KeyboardNavigation::ask_line()
{
    auto tab = tabs_ ? qobject_cast<EditorTab*>(tabs_->currentWidget()) : nullptr;
    if (!tab || tab->is_loading())
        return;
    const int count = tavri::line_count(*tab->document());
    const QString code = tavri::current_language();
    QInputDialog dialog(window_);
    dialog.setWindowTitle(tavri::text("go_to_line_btn", code));
    dialog.setLabelText(tavri::text("go_to_line_prompt", code).arg(count));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(1, count);
    // line_number() counts from 0, the dialog from 1.
    dialog.setIntValue(tavri::line_number(tab->textCursor().block()) + 1);
    // Typing replaces the current line's number.
    if (auto spin = dialog.findChild<QSpinBox*>())
        QMetaObject::invokeMethod(spin, [spin] { spin->selectAll(); }, Qt::QueuedConnection);
    if (dialog.exec() != QDialog::Accepted)
        return;
    go_to_line(tab, dialog.intValue());
}

void KeyboardNavigation::go_to_line(EditorTab* tab, int line)
{
    if (line < 1)
        return;
    // The callback may run after the tab is closed, so it holds a QPointer and checks it first.
    tab->when_loaded([tab = QPointer<EditorTab>(tab), line] {
        if (!tab)
            return;
        const QTextDocument& document = *tab->document();
        QTextCursor cursor = tab->textCursor();
        cursor.setPosition(tavri::line_block(document, qMin(line, tavri::line_count(document)) - 1).position());
        tab->setTextCursor(cursor);
        tab->centerCursor();
    });
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event)
{
    // Alt pressed and released alone opens the menu bar; Alt with anything else is left alone.
    switch (event->type()) {
    // A key that triggers a shortcut may arrive only as ShortcutOverride, so both kinds update the
    // flag: Alt followed by F clears it either way.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            break;
        alt_alone_ = key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier
                     && QApplication::activeWindow() == window_ && !QApplication::activePopupWidget();
        break;
    }
    case QEvent::KeyRelease: {
        auto key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() || key->key() != Qt::Key_Alt || !alt_alone_)
            break;
        // The release passes the window and then the focus widget and its parents: act once.
        alt_alone_ = false;
        // After the release is handled: a style whose menu bar answers Alt itself has then done so.
        QMetaObject::invokeMethod(this, [this] {
            // Checked again because the active window or a popup may have changed while the call
            // was queued; an active action means the menu bar has already answered the key.
            if (QApplication::activeWindow() == window_ && !QApplication::activePopupWidget()
                && !window_->menuBar()->activeAction())
                open_menu_bar();
        }, Qt::QueuedConnection);
        break;
    }
    case QEvent::MouseButtonPress:
    // Alt with a click, or Alt+Tab away from the window, must not count as Alt alone.
    case QEvent::WindowDeactivate:
        alt_alone_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
