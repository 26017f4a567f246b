/*
 * Turns modal boxes into plain return values: the text typed, or true for one particular button.
 * `ensure_identity` chains them, asking for a name, an email and where to keep them, and stores
 * nothing until all three are answered.
 */
#include "gitquestions.h"

#include "gitcommit.h"
#include "gitops.h"
#include "inputdialog.h"
#include "texts.h"

#include <QMessageBox>
#include <QPushButton>

namespace git_questions {

namespace {

QString ui_text(const char* key) { return tavri::text(key, tavri::current_language()); }

}  // namespace

QString ask_text(QWidget* parent, const QString& title, const QString& label)
{
    InputDialog dialog(title, label, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    // The result of `exec` is not looked at, so callers judge by the text alone; `ensure_identity`
    // takes blank text as giving up.
    dialog.exec();
    return dialog.text_value();
}

bool ask_to_discard(QWidget* parent, const QStringList& files)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Branch"), tavri::discard_question(files),
                    QMessageBox::NoButton, parent);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QStringLiteral("Keep"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    // Closing the box or pressing Escape counts as a click on this button, so only an explicit
    // click on Discard makes the function return true.
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == discard;
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& question, const QString& yes, const QString& no)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* yes_button = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* no_button = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(no_button);
    box.setEscapeButton(no_button);
    box.exec();
    // With buttons added by hand the return value of `exec` is opaque, so the clicked button is
    // compared by pointer, while the box that owns the buttons still exists.
    return box.clickedButton() == yes_button;
}

bool ensure_identity(QWidget* parent, git_repository* repository, QString* error)
{
    // With an identity already in place no question is asked, so this can be called before every
    // commit.
    if (tavri::has_identity(repository))
        return true;
    const QString name = ask_text(parent, QStringLiteral("Commit"), ui_text("git_name"));
    // A name of blanks only ends the questions here. `error` stays untouched whenever the user
    // gives up, which lets a caller tell that from a failed store, where it holds the message.
    if (name.trimmed().isEmpty())
        return false;
    const QString email = ask_text(parent, QStringLiteral("Commit"), ui_text("git_email"));
    if (email.trimmed().isEmpty())
        return false;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Commit"), ui_text("git_identity_question"),
                    QMessageBox::NoButton, parent);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* here = box.addButton(ui_text("git_this_repository"), QMessageBox::AcceptRole);
    QPushButton* everywhere = box.addButton(ui_text("git_all_repositories"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(ui_text("git_cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(here);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() != here && box.clickedButton() != everywhere)
        return false;
    // The last argument is true for all repositories and false for this one alone.
    const tavri::GitResult stored = tavri::store_identity(repository, name, email, box.clickedButton() == everywhere);
    if (!stored.ok && error)
        *error = stored.message;
    return stored.ok;
}

}  // namespace git_questions
