#pragma once
// The rule-file editor: one row per entry of a highlight rule file.
#include "highlightmakerstring.h"

#include <QDialog>
#include <QGridLayout>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <memory>

class HighlightMaker : public QDialog {
    Q_OBJECT

public:
    // Reads the rule file at `file` and builds the rows; `title` becomes the window title.
    HighlightMaker(const QString& file, const QString& title, QWidget* parent = nullptr);

    // Appends an empty row at the bottom.
    void add_string();
    // Writes the rows to the file, one entry per line; false (after a message) when it could not.
    bool save_highlighter();
    // Rewrites the file with its built-in rule set and closes the dialog as accepted.
    // ("default" itself is a reserved word.)
    void default_highlighter();

    // The rows from top to bottom.
    QList<HighlightMakerString*> strings() const;
    // Why the file could not be read whole; shown once when the dialog first shows.
    QString load_error;

    // Path of the rule file being edited (`file` is the same path).
    QString highlighter;
    QString file;
    QGridLayout* grid = nullptr;
    QVBoxLayout* layout_hl = nullptr;
    std::unique_ptr<QSettings> lang_s;
    QPushButton* add_btn = nullptr;
    QPushButton* save_btn = nullptr;
    // Present only for the built-in "python.hl", "html.hl" and "json.hl" of the configuration folder.
    QPushButton* default_btn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void append_row(HighlightMakerString* row);
    void show_problem(const QString& message);
    QString language_;
    bool load_error_shown_ = false;

private:
    // Holds the rows inside the scroll area.
    QWidget* rows_widget_ = nullptr;
};
