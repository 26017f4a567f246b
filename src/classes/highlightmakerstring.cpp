/*
 * Puts a rule entry's expression and parameters into two editable fields and gives the entry back
 * as edited.
 */
#include "highlightmakerstring.h"

#include "lineedit.h"

#include <QHBoxLayout>

HighlightMakerString::HighlightMakerString(const QString& expression, const QString& parameters, QWidget* parent)
    : HighlightMakerString(tavri::maker_row(expression, parameters), parent)
{
}

HighlightMakerString::HighlightMakerString(const tavri::MakerRow& row, QWidget* parent)
    : QWidget(parent), separated_(row.separated), braced_(row.braced)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rstring = new QLineEdit(row.expression, this);
    json_params = new QLineEdit(row.parameters, this);
    remove_btn = new QPushButton(QStringLiteral("-"), this);
    LineEditMenu::install_when_needed(rstring);
    LineEditMenu::install_when_needed(json_params);
    layout->addWidget(rstring);
    layout->addWidget(json_params);
    layout->addWidget(remove_btn);
}

// The fields show two of the four values; separated_ and braced_ go back as they came in, so an
// entry keeps the form it was read with.
tavri::MakerRow HighlightMakerString::row() const
{
    return tavri::MakerRow{rstring->text(), json_params->text(), separated_, braced_};
}
