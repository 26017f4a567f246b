#pragma once
// The editor tab container; shows a button to open a file while it holds no tab, and opens the
// tab bar's context menu on a right-button release.
#include <QPushButton>
#include <QTabWidget>

class TabBarMenu;

class TabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit TabWidget(QWidget* parent);

    // Shows the button while the container holds no tab, hides it otherwise.
    void empty();

    QPushButton* empty_widget = nullptr;
    TabBarMenu* tab_bar_menu = nullptr;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
