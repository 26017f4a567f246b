#pragma once
// A dialog that asks for one line of text. Callers read text_value() however it was closed.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class InputDialog : public QDialog {
    Q_OBJECT

public:
    InputDialog(const QString& title, const QString& label_text, QWidget* parent);

    QString text_value() const;

    QLabel* label = nullptr;
    QLineEdit* le = nullptr;
    QPushButton* ok = nullptr;
};
