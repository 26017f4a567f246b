#pragma once
// The files with unresolved conflicts of a merge in progress: open one, mark it resolved once its
// markers are gone, or abort the merge.
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>

struct git_repository;

class ConflictsDialog : public QDialog {
    Q_OBJECT

public:
    ConflictsDialog(git_repository* repository, const QString& work_folder, QWidget* parent);

    void refresh();

    QListWidget* list = nullptr;
    QLabel* note = nullptr;
    QPushButton* open_btn = nullptr;
    QPushButton* resolved_btn = nullptr;
    QPushButton* abort_btn = nullptr;
    QPushButton* close_btn = nullptr;
    QString status;

Q_SIGNALS:
    // The user asked to open these files (full paths).
    void open_requested(const QStringList& paths);
    // The working folder changed (an aborted merge).
    void changed();

private:
    QString selected_path() const;

    git_repository* repository_;
    QString root_;
};
