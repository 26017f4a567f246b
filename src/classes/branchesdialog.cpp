/*
 * Keeps a list widget in step with the repository's branches and runs switch, create and delete on
 * them. Switch and delete take the name stored in the selected row, while create asks for one.
 * Each then calls the git helper, keeps its message in status_ and reads the list again through
 * refresh(), which also decides the selection. Consent and names come from the callbacks in
 * questions_, so no question is put to the user here directly.
 */
#include "branchesdialog.h"

#include "texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A current "main" that tracks "origin/main" and is 2 ahead, 0 behind reads "* main  → origin/main
// ↑2": a count of zero is left out. The two leading spaces on other rows stand in for the star.
QString row_text(const tavri::GitBranch& branch)
{
    QString text = (branch.current ? QStringLiteral("* ") : QStringLiteral("  ")) + branch.name;
    if (!branch.upstream.isEmpty())
        text += QStringLiteral("  \u2192 ") + branch.upstream;
    if (branch.ahead)
        text += QStringLiteral("  \u2191%1").arg(branch.ahead);
    if (branch.behind)
        text += QStringLiteral("  \u2193%1").arg(branch.behind);
    return text;
}

}  // namespace

// The repository pointer is only stored, not freed here, so it must stay valid for as long as the
// dialog can refresh or act.
BranchesDialog::BranchesDialog(git_repository* repository, Questions questions, QWidget* parent)
    : QDialog(parent), repository_(repository), questions_(std::move(questions))
{
    const QString code = tavri::current_language();
    setWindowTitle(tavri::text("git_branches", code));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    layout->addWidget(list_);
    auto* row = new QHBoxLayout;
    switch_btn_ = new QPushButton(tavri::text("git_switch", code), this);
    create_btn_ = new QPushButton(tavri::text("git_create", code), this);
    delete_btn_ = new QPushButton(tavri::text("delete_btn", code), this);
    close_btn_ = new QPushButton(tavri::text("git_close", code), this);
    for (QPushButton* button : {switch_btn_, create_btn_, delete_btn_, close_btn_}) {
        // Otherwise a button that gets the focus would become the default one, and Enter would
        // press it instead of Switch.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    switch_btn_->setDefault(true);
    layout->addLayout(row);
    connect(switch_btn_, &QPushButton::clicked, this, &BranchesDialog::switch_branch);
    connect(list_, &QListWidget::itemActivated, this, &BranchesDialog::switch_branch);
    connect(create_btn_, &QPushButton::clicked, this, &BranchesDialog::create);
    connect(delete_btn_, &QPushButton::clicked, this, &BranchesDialog::remove);
    connect(close_btn_, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    resize(480, 320);
}

void BranchesDialog::refresh(const QString& keep)
{
    QString error;
    branches_ = tavri::list_branches(repository_, &error);
    // This deletes the rows and with them the selection, so callers that want to keep the user's
    // choice copy its name first and pass it in.
    list_->clear();
    for (const tavri::GitBranch& branch : branches_) {
        auto* item = new QListWidgetItem(row_text(branch), list_);
        // The plain name is stored beside the label, because the label also holds the star, the
        // upstream and the counts.
        item->setData(Qt::UserRole, branch.name);
        if (branch.current) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            list_->setCurrentItem(item);
        }
    }
    if (!error.isEmpty())
        status_ = error;
    // A switch or delete that did not happen leaves the user's choice where it was, so the next
    // button acts on the branch they picked rather than the current one.
    for (int i = 0; i < list_->count() && !keep.isEmpty(); ++i)
        if (list_->item(i)->data(Qt::UserRole).toString() == keep)
            list_->setCurrentRow(i);
    // Reached without a selection when no branch is current and `keep` is empty or no longer
    // listed; the first row then gives the buttons something to act on.
    if (!list_->currentItem() && list_->count())
        list_->setCurrentRow(0);
    list_->setFocus();
}

QString BranchesDialog::selected() const
{
    return list_->currentItem() ? list_->currentItem()->data(Qt::UserRole).toString() : QString();
}

void BranchesDialog::switch_branch()
{
    const QString name = selected();
    if (name.isEmpty())
        return;
    // A remote-tracking branch whose local branch exists is switched to through that branch.
    QString target = name;
    // With "origin/fix" picked and a local "fix" tracking it, the target becomes "fix". Without
    // such a local branch the picked name is passed on as it is; when several track it, the last
    // one listed wins.
    for (const tavri::GitBranch& branch : branches_)
        if (branch.name == name && branch.remote)
            for (const tavri::GitBranch& local : branches_)
                if (!local.remote && local.upstream == name)
                    target = local.name;
    status_ = tavri::change_branch(repository_, target, questions_.confirm_discard).message;
    refresh(name);
    // Switched: the new current branch is selected. Asked before refreshing again, which
    // replaces the list this would go through.
    const bool switched_to_target = std::any_of(branches_.cbegin(), branches_.cend(),
                                                 [&target](const tavri::GitBranch& branch) {
                                                     return branch.current && branch.name == target;
                                                 });
    if (switched_to_target)
        refresh();
    Q_EMIT switched();
}

void BranchesDialog::create()
{
    // An unset callback counts as giving up, since calling an empty std::function would throw.
    const QString name = questions_.ask_name ? questions_.ask_name() : QString();
    if (name.isEmpty())
        return;
    const tavri::GitResult result = tavri::create_branch(repository_, name, true);
    status_ = result.message;
    refresh();
    if (result.ok)
        Q_EMIT switched();
}

void BranchesDialog::remove()
{
    const QString name = selected();
    for (const tavri::GitBranch& branch : branches_)
        if (branch.name == name && branch.remote) {
            status_ = QStringLiteral("Remote-tracking branches are not deleted here: ") + name;
            return;
        }
    if (name.isEmpty())
        return;
    status_ = tavri::delete_branch(repository_, name, questions_.confirm_unmerged).message;
    // After a refusal the branch is still listed and stays selected; once it is gone, the
    // selection falls back to the current branch.
    refresh(name);
}
