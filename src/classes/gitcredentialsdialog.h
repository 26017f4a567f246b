#pragma once
// Asks for the user name and the password or token of an HTTPS Git remote. The secret field is
// masked; the secret is handed back to the caller only and the field is emptied afterwards.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "gitops.h"

class GitCredentialsDialog : public QDialog {
    Q_OBJECT

public:
    GitCredentialsDialog(const QString& address, const QString& user, QWidget* parent);

    // Shows the dialog modally; nothing when it was cancelled or closed.
    static std::optional<tavri::Credentials> ask(QWidget* parent, const QString& address, const QString& user);

    QLabel* label = nullptr;
    QLineEdit* user_name = nullptr;
    QLineEdit* secret = nullptr;
    QPushButton* ok_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
};
