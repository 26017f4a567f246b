#include "tabwidget.h"

#include "tabbar.h"

#include <QHBoxLayout>
#include <QMouseEvent>

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent)
{
    empty_widget = new QPushButton(this);
    // The layout holds only the button; the tab bar and the pages keep QTabWidget's own placing.
    auto centre = new QHBoxLayout(this);
    centre->addWidget(empty_widget, 0, Qt::AlignCenter);
    tab_bar_menu = new TabBarMenu(this);
    connect(this, &QTabWidget::currentChanged, this, &TabWidget::empty);
    empty();
}

void TabWidget::empty()
{
    empty_widget->setVisible(count() == 0);
}

void TabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    empty();
}

void TabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    empty();
}

void TabWidget::mouseReleaseEvent(QMouseEvent* event)
{
    tab_bar_menu->mouse_release(event);
    QTabWidget::mouseReleaseEvent(event);
}
