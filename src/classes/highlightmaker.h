#pragma once
// The rule-file editor: one row per entry of a highlight rule file.
#include <QDialog>

class HighlightMaker : public QDialog {
    Q_OBJECT

public:
    HighlightMaker(const QString& file, const QString& title, QWidget* parent = nullptr);

    QString file;
};
