#pragma once
// The questions the Git commands ask: one line of text, consent to discard changes, a choice
// whose safe answer is the default, and the user's name and email for commits. Each is modal.
#include <QString>
#include <QStringList>

class QWidget;
struct git_repository;

namespace git_questions {

// The one-line input dialog, its text taken however it was closed.
QString ask_text(QWidget* parent, const QString& title, const QString& label);
// Consent to discard uncommitted changes of tracked `files`; keeping them is the default.
bool ask_to_discard(QWidget* parent, const QStringList& files);
// A question whose safe answer `no` is the default and Escape's; true for `yes`.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& question, const QString& yes, const QString& no);
// When commits of `repository` would find no name and email, asks for them once and stores them
// in the repository or for all repositories, as the user says. False when the user gave up or
// they could not be stored (`error` then says why, when storing failed).
bool ensure_identity(QWidget* parent, git_repository* repository, QString* error);

}  // namespace git_questions
