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

    QListWidget* list() const { return list_; }
    QLabel* note() const { return note_; }
    QPushButton* open_btn() const { return open_btn_; }
    QPushButton* resolved_btn() const { return resolved_btn_; }
    QPushButton* abort_btn() const { return abort_btn_; }
    QPushButton* close_btn() const { return close_btn_; }
    // The last result, for the status line.
    QString status() const { return status_; }

Q_SIGNALS:
    // The user asked to open these files (full paths).
    void open_requested(const QStringList& paths);
    // The working folder changed (an aborted merge).
    void changed();

private:
    QString selected_path() const;

    git_repository* repository_;
    QString root_;
    QListWidget* list_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* open_btn_ = nullptr;
    QPushButton* resolved_btn_ = nullptr;
    QPushButton* abort_btn_ = nullptr;
    QPushButton* close_btn_ = nullptr;
    QString status_;
};
