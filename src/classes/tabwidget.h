#pragma once
// The editor tab container; shows a button to open a file while it holds no tab.
#include <QPushButton>
#include <QTabWidget>

class TabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit TabWidget(QWidget* parent = nullptr);

    QPushButton* empty_widget = nullptr;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void update_empty_state();
};
