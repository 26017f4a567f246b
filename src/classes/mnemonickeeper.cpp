/*
 * Puts mnemonic marks on the labels of menus and dialogs through one event filter on the
 * application, which acts when such a widget is shown; the static functions can also be called
 * directly after labels change. Each entry point gathers its labels as getter and setter pairs,
 * whatever the widget type, and hands the whole list to one routine, so that letters are chosen
 * with all labels of that menu or dialog in view.
 */
#include "mnemonickeeper.h"

#include "mnemonics.h"
#include "texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <functional>

namespace {

// The English label of the text-table string `label`: the letter Chinese and Hindi labels show.
QString english_of(const QString& label)
{
    // The mark is stripped before comparing, so a label marked earlier is still found. The first
    // entry with the string in any language wins; text from outside the table, such as a file
    // name, gives an empty hint.
    const QString plain = tavri::plain_label(label);
    for (const tavri::TextEntry& entry : tavri::text_table())
        for (const QString& string : entry.strings)
            if (string == plain)
                return entry.strings[0];
    return {};
}

// One labelled thing of a menu or dialog: how to read its label and how to set it.
struct Labelled {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

// Reads every label before setting one, since the choice for one depends on the others. The three
// lists run in parallel by index, and a label that comes back unchanged is not set, which spares
// its widget a needless update.
void mark(const QList<Labelled>& items)
{
    QStringList labels;
    QStringList hints;
    for (const Labelled& item : items) {
        labels.append(item.get());
        hints.append(english_of(labels.last()));
    }
    const QStringList marked = tavri::with_mnemonics(labels, hints);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (marked[i] != labels[i])
            items[i].set(marked[i]);
}

QList<Labelled> action_items(const QList<QAction*>& actions)
{
    QList<Labelled> items;
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible() || action->text().isEmpty())
            continue;
        items.append({[action] { return action->text(); }, [action](const QString& text) { action->setText(text); }});
    }
    return items;
}

}  // namespace

void MnemonicKeeper::install()
{
    // The keeper is a child of the application and goes with it; the pointer then turns null, so a
    // later application can get a new keeper.
    static QPointer<MnemonicKeeper> keeper;
    if (keeper || !qApp)
        return;
    keeper = new MnemonicKeeper(qApp);
    qApp->installEventFilter(keeper);
}

void MnemonicKeeper::mark_menu(QMenu* menu)
{
    mark(action_items(menu->actions()));
}

void MnemonicKeeper::mark_menu_bar(QMenuBar* bar)
{
    mark(action_items(bar->actions()));
}

void MnemonicKeeper::mark_dialog(QWidget* dialog)
{
    // Buttons, group titles, field labels and tabs share this one list, so they compete for the
    // same letters.
    QList<Labelled> items;
    // Only the dialog's own controls: a window inside it is marked on its own.
    auto own = [dialog](QWidget* widget) { return widget->window() == dialog; };
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        // Tool buttons are icons or the arrows of tab bars and spin boxes.
        if (!own(button) || qobject_cast<QToolButton*>(button) || button->text().isEmpty())
            continue;
        items.append({[button] { return button->text(); }, [button](const QString& text) { button->setText(text); }});
    }
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
        if (!own(group) || group->title().isEmpty())
            continue;
        items.append({[group] { return group->title(); }, [group](const QString& text) { group->setTitle(text); }});
    }
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // A label answers to its letter only when it names a field.
        if (!own(label) || !label->buddy() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        items.append({[label] { return label->text(); }, [label](const QString& text) { label->setText(text); }});
    }
    for (QTabBar* bar : dialog->findChildren<QTabBar*>()) {
        if (!own(bar))
            continue;
        // The captured index holds only while the tabs stay as they are, which is enough: the list
        // is used up before this function returns.
        for (int i = 0; i < bar->count(); ++i)
            items.append({[bar, i] { return bar->tabText(i); }, [bar, i](const QString& text) { bar->setTabText(i, text); }});
    }
    mark(items);
}

void MnemonicKeeper::mark_open_dialogs()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<QDialog*>(window))
            mark_dialog(window);
}

bool MnemonicKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of every object in the application, so the cheap tests come
    // first. It runs before the widget handles its own show event.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        if (auto menu = qobject_cast<QMenu*>(watched))
            mark_menu(menu);
        else if (auto dialog = qobject_cast<QDialog*>(watched))
            mark_dialog(dialog);
    }
    return QObject::eventFilter(watched, event);
}
