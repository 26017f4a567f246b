#pragma once
// The context menu of every single-line field; relabelled in the stored language at each opening.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <memory>

class LineEditMenu : public QMenu {
    Q_OBJECT

public:
    // Installs itself as the context-menu handler of `field`, whose child it becomes.
    explicit LineEditMenu(QLineEdit* field);

    // Gives `field` its menu when a context menu is first asked for there: a dialog with
    // thousands of fields then makes no menu that is never opened.
    static void install_when_needed(QLineEdit* field);

    // Relabels the items and pops up at the event's global position, without blocking.
    void context_menu(const QPoint& global_position);
    void relabel();

    QLineEdit* p = nullptr;
    std::unique_ptr<QSettings> lang_s;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* cut = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* select_all = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPair<QAction*, QKeySequence>> pending_shortcuts_;
};
