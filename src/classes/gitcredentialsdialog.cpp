/*
 * Builds a small modal form for a user name and a masked secret, and wraps it in one static call
 * that returns both or nothing. `ask` runs the form in a nested event loop on the calling thread
 * and reads the fields only when OK accepted it; Cancel, Escape and the close button all count as
 * a refusal.
 */
#include "gitcredentialsdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>

GitCredentialsDialog::GitCredentialsDialog(const QString& address, const QString& user, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Credentials"));
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(350);
    auto layout = new QGridLayout(this);
    label = new QLabel(QStringLiteral("Sign in to ") + address, this);
    label->setWordWrap(true);
    user_name = new QLineEdit(user, this);
    user_name->setPlaceholderText(QStringLiteral("User name"));
    secret = new QLineEdit(this);
    secret->setPlaceholderText(QStringLiteral("Password or token"));
    secret->setEchoMode(QLineEdit::Password);
    // The secret stays out of the clipboard and of input-method history.
    secret->setContextMenuPolicy(Qt::NoContextMenu);
    secret->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    ok_btn = new QPushButton(QStringLiteral("OK"), this);
    // As the default button, OK also answers Enter pressed in either field.
    ok_btn->setDefault(true);
    cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    connect(ok_btn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_btn);
    buttons->addWidget(cancel_btn);
    layout->addWidget(label, 0, 0);
    layout->addWidget(user_name, 1, 0);
    layout->addWidget(secret, 2, 0);
    layout->addLayout(buttons, 3, 0);
    (user.isEmpty() ? user_name : secret)->setFocus();
}

std::optional<tavri::Credentials> GitCredentialsDialog::ask(QWidget* parent, const QString& address,
                                                            const QString& user)
{
    GitCredentialsDialog dialog(address, user, parent);
    const bool given = dialog.exec() == QDialog::Accepted;
    // Stays empty for a refusal only: OK with both fields blank still gives a value holding two
    // empty strings, so a caller can tell the two cases apart.
    std::optional<tavri::Credentials> answer;
    if (given)
        answer = tavri::Credentials{dialog.user_name->text(), dialog.secret->text()};
    dialog.secret->clear();
    return answer;
}
