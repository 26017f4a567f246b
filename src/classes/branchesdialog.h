#pragma once
// The branch list: local and remote-tracking branches, the current one marked, with how far each
// is ahead of or behind what it tracks. Switch (with the Branch command's safety), create a
// branch at the current commit, delete one.
#include "gitbranches.h"

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <functional>

struct git_repository;

class BranchesDialog : public QDialog {
    Q_OBJECT

public:
    struct Questions {
        // Consent to discard tracked changes on a switch.
        std::function<bool(const QStringList& files)> confirm_discard;
        // Consent to delete a branch with commits HEAD does not have.
        std::function<bool(const QString& name)> confirm_unmerged;
        // The name of a new branch; empty to give up.
        std::function<QString()> ask_name;
    };
    BranchesDialog(git_repository* repository, Questions questions, QWidget* parent);

    // Reads the list again and selects `keep` when it is still listed, else the current branch.
    void refresh(const QString& keep = QString());
    // The selected branch, empty when none.
    QString selected() const;

    QListWidget* list() const { return list_; }
    QPushButton* switch_btn() const { return switch_btn_; }
    QPushButton* create_btn() const { return create_btn_; }
    QPushButton* delete_btn() const { return delete_btn_; }
    QPushButton* close_btn() const { return close_btn_; }
    // The last result, for the status line.
    QString status() const { return status_; }

Q_SIGNALS:
    // HEAD or the working folder changed.
    void switched();

private:
    void switch_branch();
    void create();
    void remove();

    git_repository* repository_;
    Questions questions_;
    QList<tavri::GitBranch> branches_;
    QListWidget* list_ = nullptr;
    QPushButton* switch_btn_ = nullptr;
    QPushButton* create_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QPushButton* close_btn_ = nullptr;
    QString status_;
};
