/*
 * Stacks a label, a line edit and a right-aligned OK button. Clicking OK, or pressing Enter
 * through the default button, accepts the dialog; text_value() reads the line edit directly, so it
 * needs no accepted result.
 */
#include "inputdialog.h"

#include "lineedit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

InputDialog::InputDialog(const QString& title, const QString& label_text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    auto layout = new QVBoxLayout(this);
    label = new QLabel(label_text, this);
    le = new QLineEdit(this);
    new LineEditMenu(le);
    ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(label);
    layout->addWidget(le);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

QString InputDialog::text_value() const
{
    return le->text();
}
