#pragma once
// What the program's context menus share: they follow the interface language stored in
// "Language", setting their texts at every opening, so a change shows at the next one.
#include <QAction>
#include <QList>
#include <QMenu>
#include <QSettings>
#include <memory>

class ContextMenu : public QMenu {
    Q_OBJECT

public:
    explicit ContextMenu(QWidget* parent);

    // Relabels the items and pops up at `global_position`, without blocking.
    void context_menu(const QPoint& global_position);
    // Sets every item's text in the language stored in "Language" now.
    virtual void relabel() = 0;

    std::unique_ptr<QSettings> lang_s;

protected:
    // The interface-language code stored in "Language", read now.
    QString language();
    // Opens this menu on the context-menu events that reach `widget`.
    void serve(QObject* widget);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Compared by address only: a filter still sees events while its widget is being destroyed.
    QList<const QObject*> served_;
};
