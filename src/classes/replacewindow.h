#pragma once
// Replaces a plain text or a regular expression in one editor tab: the next match, or every match
// as one undo step. The text is searched as it is written to the file, so a long line held as
// pieces is one line here.
//
// Replace all finds the matches on a worker and puts the replacements into the document a slice at
// a time, last match first, so the window keeps answering on a file of tens of megabytes; the
// slices join one edit block, so one Undo takes them all back. Each edit block ends where the
// changes would otherwise span far apart, since the layout and the highlighter redo the whole span
// of an edit block.
#include <QCheckBox>
#include <QDialog>
#include <QTextBlock>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "textsearch.h"

class EditorTab;
class QTimer;

class ReplaceWindow : public QDialog {
    Q_OBJECT

public:
    explicit ReplaceWindow(EditorTab* tab);

    // Selects the next match after the selection, from the start again at the end.
    void find_next();
    // Replaces the selection when it is a match, then selects the next one.
    void replace();
    // Replaces every match; says how many when done (replace_all_done).
    void replace_all();
    // True while Replace all is finding or applying its matches.
    bool is_busy() const { return busy_; }

    EditorTab* parent = nullptr;
    QLineEdit* find_line = nullptr;
    QLineEdit* replace_line = nullptr;
    QCheckBox* match_case = nullptr;
    QCheckBox* whole_word = nullptr;
    QCheckBox* regular_expression = nullptr;
    QPushButton* find_next_btn = nullptr;
    QPushButton* replace_btn = nullptr;
    QPushButton* replace_all_btn = nullptr;
    // What the last command did, or why the query cannot be used.
    QLabel* message = nullptr;

Q_SIGNALS:
    void replace_all_done(qsizetype count);

protected:
    // Closing while Replace all puts its matches in closes once they are all in: half of them
    // would be a surprise.
    void reject() override;

private:
    tavri::SearchOptions options() const;
    // The query made ready; shows the expression's fault and gives an invalid pattern otherwise.
    tavri::SearchPattern checked_pattern();
    void check_query();
    void select_text_range(qsizetype start, qsizetype end);
    // Replace all takes the text in slices (`gather_slice`), finds the matches on a worker, then
    // puts them in in slices (`apply_slice`).
    void gather_slice();
    void find_replacements();
    void take_replacements(std::vector<tavri::Replacement> replacements, int revision);
    void apply_slice();
    void set_busy(bool busy);
    void say(const QString& text, bool fault = false);

    QString code_;
    bool busy_ = false;
    bool close_when_done_ = false;
    // Replace all: the matches still to be put in (from the back), whether the edit block has
    // begun, and the document's revision the matches were found in.
    std::vector<tavri::Replacement> pending_;
    size_t left_ = 0;
    bool block_started_ = false;
    qsizetype applied_count_ = 0;
    QTimer* apply_timer_ = nullptr;
    // The text as written, gathered block by block from `gather_from_` while the document stays at
    // `gather_revision_`.
    QString gathered_;
    QTextBlock gather_from_;
    int gather_revision_ = 0;
    QTimer* gather_timer_ = nullptr;
};
