#include "tabwidget.h"

#include <QResizeEvent>
#include <QTabBar>

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent)
{
    empty_widget = new QPushButton(this);
    empty_widget->setFlat(true);
    update_empty_state();
}

void TabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    update_empty_state();
}

void TabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    update_empty_state();
}

void TabWidget::update_empty_state()
{
    const bool empty = count() == 0;
    empty_widget->setVisible(empty);
    if (empty) {
        empty_widget->adjustSize();
        empty_widget->move((width() - empty_widget->width()) / 2, (height() - empty_widget->height()) / 2);
    }
}
