#pragma once
// Hands the close events of one widget to a function instead of letting them close it; removed
// again with remove_from().
#include <QCloseEvent>
#include <QObject>
#include <QWidget>
#include <functional>

class CloseRouter : public QObject {
    Q_OBJECT

public:
    // Installs itself on `widget`, whose child it becomes.
    CloseRouter(QWidget* widget, std::function<void(QCloseEvent*)> handler);

    // Takes every router off `widget`; they are deleted once control is back in the event loop.
    static void remove_from(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    std::function<void(QCloseEvent*)> handler_;
};
