#include "editortabbar.h"

#include <QElapsedTimer>
#include <QStyle>

EditorTabBar::EditorTabBar(QWidget* parent) : QTabBar(parent) {}

QTabBar::ButtonPosition EditorTabBar::close_side() const
{
    return ButtonPosition(style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
}

void EditorTabBar::hold()
{
    if (held_ || count() == 0)
        return;
    // Measured on a tab whose label is already set aside: all held tabs look like it.
    const int sample = count() - 1;
    held_size_ = QTabBar::tabSizeHint(sample);
    held_minimum_ = QTabBar::minimumTabSizeHint(sample);
    QTabBar::initStyleOption(&held_option_, sample);
    held_ = true;
    return_from_ = 0;
}

void EditorTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    if (!held_)
        return;
    // Each tab with a button is placed again at every insertion; the new tab's waits.
    if (QWidget* button = tabButton(index, close_side())) {
        setTabButton(index, close_side(), nullptr);
        set_aside_.append(button);
    }
    return_from_ = qMin(return_from_, index);
}

bool EditorTabBar::return_close_buttons(qint64 budget_ms)
{
    QElapsedTimer clock;
    clock.start();
    const ButtonPosition side = close_side();
    while (return_from_ < count()) {
        if (!tabButton(return_from_, side)) {
            QWidget* button = nullptr;
            while (!button && !set_aside_.isEmpty())
                button = set_aside_.takeLast();
            if (!button)
                break;
            setTabButton(return_from_, side, button);
        }
        ++return_from_;
        if (clock.elapsed() >= budget_ms)
            return false;
    }
    // Buttons of tabs closed meanwhile.
    for (const QPointer<QWidget>& button : std::as_const(set_aside_))
        if (button)
            button->deleteLater();
    set_aside_.clear();
    return true;
}

void EditorTabBar::release()
{
    if (!held_)
        return;
    return_close_buttons(std::numeric_limits<qint64>::max());
    held_ = false;
    held_option_ = QStyleOptionTab();
}

QSize EditorTabBar::tabSizeHint(int index) const
{
    return held_ ? held_size_ : QTabBar::tabSizeHint(index);
}

QSize EditorTabBar::minimumTabSizeHint(int index) const
{
    return held_ ? held_minimum_ : QTabBar::minimumTabSizeHint(index);
}

void EditorTabBar::initStyleOption(QStyleOptionTab* option, int index) const
{
    if (!held_) {
        QTabBar::initStyleOption(option, index);
        return;
    }
    // Used only to place the close buttons of a hidden bar, which the layout at release does again.
    Q_UNUSED(index);
    *option = held_option_;
}
