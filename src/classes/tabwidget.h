#pragma once
// The editor tab container; shows a button to open a file while it holds no tab, and opens the
// tab bar's context menu on a right-button release.
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

class EditorTabBar;
class TabBarMenu;

class TabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit TabWidget(QWidget* parent);

    // Shows the button while the container holds no tab, hides it otherwise.
    void empty();

    // Opening many tabs. Qt's tab bar measures and places every tab again at each insertion,
    // shaping every label, so the n-th tab cost in proportion to n. Past a few tabs added in one
    // turn of the event loop, the bar is hidden and its labels are set aside until the loop
    // turns, so each insertion costs the same however many tabs there are; one layout follows.
    // Meanwhile the pages are not repainted.
    // While a hold lasts (a batched open over many turns), the labels come back only at its end.
    void hold_layout();
    void release_layout();
    bool layout_deferred() const { return deferred_; }

Q_SIGNALS:
    // The tabs that came in while the layout was held are laid out and labelled.
    void layout_resumed();

public:
    QPushButton* empty_widget = nullptr;
    TabBarMenu* tab_bar_menu = nullptr;

protected:
    void tabInserted(int index) override;
    void end_deferral();
    void tabRemoved(int index) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void defer_layout();
    void post_end_deferral();

    EditorTabBar* bar_ = nullptr;
    int holds_ = 0;
    bool deferred_ = false;
    bool end_posted_ = false;
    bool bar_was_shown_ = false;
    // The labels set aside, by page.
    QHash<QWidget*, QString> labels_;
};
