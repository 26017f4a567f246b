#include "tabwidget.h"

#include "editortabbar.h"
#include "tabbar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>

namespace {
// Up to this many tabs, an insertion lays the bar out at once as usual.
constexpr int DEFER_FROM = 20;
// How long one step of putting close buttons back may hold the event loop.
constexpr qint64 RETURN_STEP_MS = 25;
}  // namespace

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent)
{
    bar_ = new EditorTabBar(this);
    setTabBar(bar_);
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
    if (deferred_) {
        // Qt measured the new label once on insertion; from here on it waits with the others.
        labels_.insert(widget(index), tabText(index));
        tabBar()->setTabText(index, QString());
    } else if (count() > DEFER_FROM || holds_ > 0) {
        defer_layout();
    }
    if (deferred_ && holds_ == 0)
        post_end_deferral();
}

void TabWidget::post_end_deferral()
{
    if (end_posted_)
        return;
    end_posted_ = true;
    QTimer::singleShot(0, this, [this] {
        end_posted_ = false;
        if (holds_ == 0)
            end_deferral();
    });
}

void TabWidget::hold_layout()
{
    ++holds_;
}

void TabWidget::release_layout()
{
    if (holds_ > 0 && --holds_ == 0)
        end_deferral();
}

void TabWidget::defer_layout()
{
    if (deferred_)
        return;
    deferred_ = true;
    // Hidden, the bar only notes that its layout is out of date when a label changes.
    bar_was_shown_ = !tabBar()->isHidden();
    tabBar()->hide();
    // Each change of the current page turns updates of the pages off and on again, which walks
    // every widget of every page; turned off for the whole run, that is left out.
    if (auto pages = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        pages->setUpdatesEnabled(false);
    for (int i = 0; i < count(); ++i) {
        labels_.insert(widget(i), tabText(i));
        tabBar()->setTabText(i, QString());
    }
    bar_->hold();
}

void TabWidget::end_deferral()
{
    if (!deferred_)
        return;
    // The close buttons go back in steps, the bar still hidden and held, so the window answers.
    if (!bar_->return_close_buttons(RETURN_STEP_MS)) {
        post_end_deferral();
        return;
    }
    deferred_ = false;
    // Released first: the labels coming back mark the bar for one true layout.
    bar_->release();
    for (int i = 0; i < count(); ++i) {
        // A label set meanwhile (a renamed file) is newer than the one set aside.
        const auto kept = labels_.constFind(widget(i));
        if (kept != labels_.constEnd() && tabText(i).isEmpty())
            tabBar()->setTabText(i, *kept);
    }
    labels_.clear();
    if (auto pages = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        pages->setUpdatesEnabled(true);
    if (bar_was_shown_)
        tabBar()->show();
    // The pages took the bar's room while it was hidden: the container places both again.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
    Q_EMIT layout_resumed();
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
