#pragma once
// One row of the highlight maker: an entry's expression, its parameters and a remove button.
#include "rulefile.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class HighlightMakerString : public QWidget {
    Q_OBJECT

public:
    // `parameters` as they stand in the rule file, braces included; the field shows them without
    // their outer braces (or whole, when they are no braced text, so they are saved back intact).
    HighlightMakerString(const QString& expression, const QString& parameters, QWidget* parent = nullptr);
    // A row that shows and writes `row` as it says.
    explicit HighlightMakerString(const tavri::MakerRow& row, QWidget* parent = nullptr);

    // The row as it now stands in its fields.
    tavri::MakerRow row() const;

    QLineEdit* rstring = nullptr;
    QLineEdit* json_params = nullptr;
    QPushButton* remove_btn = nullptr;

private:
    bool separated_ = true;
    bool braced_ = true;
};
