#pragma once
// Gives every menu and dialog of the program mnemonics unique within it, in the interface language
// shown: menus and dialogs as they open, the menu bar and open dialogs when the language changes.
// Labels keep their text; only the mark is added (see mnemonics.h).
#include <QObject>

class QMenu;
class QMenuBar;
class QWidget;

class MnemonicKeeper : public QObject {
    Q_OBJECT

public:
    // Watches every menu and dialog of the application from now on; a second call does nothing.
    static void install();

    // Marks the items of `menu`, its submenus' titles among them.
    static void mark_menu(QMenu* menu);
    // Marks the menu bar's titles.
    static void mark_menu_bar(QMenuBar* bar);
    // Marks the buttons, check boxes, group titles, labelled fields and tabs of the window `dialog`.
    static void mark_dialog(QWidget* dialog);
    // Marks every open dialog again: their labels were just set anew.
    static void mark_open_dialogs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
