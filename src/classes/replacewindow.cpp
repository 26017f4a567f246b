/*
 * Runs find, replace and replace-all over one editor tab. Searching works on offsets in the text
 * as written, and each offset is mapped to a document position just before the cursor uses it. The
 * single-step commands finish within one call; Replace all goes from gathering slices to a worker
 * search and then to applying slices, all tied together by `busy_` and the document revision. A
 * changed revision before the matches are taken over starts the run again from the beginning.
 */
#include "replacewindow.h"

#include "editortab.h"
#include "lineedit.h"
#include "linepieces.h"
#include "settings.h"
#include "texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QShortcut>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A slice of Replace all holds the GUI thread about this long.
constexpr qint64 SLICE_MS = 15;
// Changes of one edit block lie within this many characters of each other.
constexpr qsizetype EDIT_BLOCK_SPAN = 20000;

// Puts `r` (places of the text as written) into `document` at `cursor`.
void apply_replacement(QTextCursor& cursor, const tavri::Replacement& r)
{
    const QTextDocument& document = *cursor.document();
    // Offsets of the written text and cursor positions can differ where a long line is held as
    // pieces, so both ends are mapped, and both before the document changes. A zero-length match
    // leaves nothing selected and becomes a plain insertion.
    const int from = tavri::document_position(document, int(r.start));
    cursor.setPosition(from);
    if (r.length > 0)
        cursor.setPosition(tavri::document_position(document, int(r.start + r.length), true), QTextCursor::KeepAnchor);
    tavri::insert_lines(cursor, r.text);
}

}  // namespace

// The dialog is a child of the tab and is destroyed with it. Within this class `parent` is the
// member holding the tab and hides QObject::parent().
ReplaceWindow::ReplaceWindow(EditorTab* tab) : QDialog(tab), parent(tab)
{
    setModal(true);
    setMinimumWidth(460);
    // Must be set before `t` is first called, since the lambda reads it. The language is read
    // once, so an open dialog keeps the one it started with.
    code_ = tavri::stored_language(*tab->pr_settings);
    auto t = [this](const char* key) { return tavri::text(key, code_); };
    setWindowTitle(t("replace_btn"));
    find_line = new QLineEdit(this);
    find_line->setPlaceholderText(t("find_btn"));
    new LineEditMenu(find_line);
    replace_line = new QLineEdit(this);
    replace_line->setPlaceholderText(t("replace_with"));
    new LineEditMenu(replace_line);
    match_case = new QCheckBox(t("match_case"), this);
    whole_word = new QCheckBox(t("whole_word"), this);
    regular_expression = new QCheckBox(t("regular_expression"), this);
    find_next_btn = new QPushButton(t("find_next_btn"), this);
    replace_btn = new QPushButton(t("replace_btn"), this);
    replace_all_btn = new QPushButton(t("replace_all_btn"), this);
    // Enter in a field acts through the fields' own handlers, never through a default button.
    for (QPushButton* button : {find_next_btn, replace_btn, replace_all_btn})
        button->setAutoDefault(false);
    const QKeySequence replace_all_keys(QStringLiteral("Ctrl+Alt+Return"));
    replace_all_btn->setToolTip(replace_all_keys.toString(QKeySequence::NativeText));
    message = new QLabel(this);
    message->setWordWrap(true);

    auto options_row = new QHBoxLayout;
    for (QCheckBox* box : {match_case, whole_word, regular_expression})
        options_row->addWidget(box);
    options_row->addStretch();
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {find_next_btn, replace_btn, replace_all_btn})
        buttons->addWidget(button);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(find_line);
    layout->addWidget(replace_line);
    layout->addLayout(options_row);
    layout->addLayout(buttons);
    layout->addWidget(message);

    // A zero interval runs the next slice once the event loop has handled what is waiting. The
    // timer is single-shot, so a slice has to start it again and does so only while work remains.
    apply_timer_ = new QTimer(this);
    apply_timer_->setSingleShot(true);
    apply_timer_->setInterval(0);
    connect(apply_timer_, &QTimer::timeout, this, &ReplaceWindow::apply_slice);
    gather_timer_ = new QTimer(this);
    gather_timer_->setSingleShot(true);
    gather_timer_->setInterval(0);
    connect(gather_timer_, &QTimer::timeout, this, &ReplaceWindow::gather_slice);
    connect(find_next_btn, &QPushButton::clicked, this, &ReplaceWindow::find_next);
    connect(replace_btn, &QPushButton::clicked, this, &ReplaceWindow::replace);
    connect(replace_all_btn, &QPushButton::clicked, this, &ReplaceWindow::replace_all);
    connect(find_line, &QLineEdit::returnPressed, this, &ReplaceWindow::find_next);
    connect(replace_line, &QLineEdit::returnPressed, this, &ReplaceWindow::replace);
    auto replace_all_shortcut = new QShortcut(replace_all_keys, this);
    connect(replace_all_shortcut, &QShortcut::activated, this, [this] {
        // The shortcut fires whatever state the button is in, so the button's state is tested
        // here; that also covers an empty or invalid query.
        if (replace_all_btn->isEnabled())
            replace_all();
    });
    connect(find_line, &QLineEdit::textChanged, this, &ReplaceWindow::check_query);
    connect(regular_expression, &QCheckBox::toggled, this, &ReplaceWindow::check_query);
    connect(whole_word, &QCheckBox::toggled, this, &ReplaceWindow::check_query);
    // The selection of the tab is the first query, as editors offer it.
    const QString selected = tavri::selected_text(tab->textCursor());
    if (!selected.isEmpty() && !selected.contains(u'\n'))
        find_line->setText(selected);
    // With no usable selection the field never changed and no signal ran, so this call is what
    // disables the buttons for the empty query.
    check_query();
}

tavri::SearchOptions ReplaceWindow::options() const
{
    // Filled by position: case, whole word, expression. The order has to follow the members of
    // SearchOptions.
    return {match_case->isChecked(), whole_word->isChecked(), regular_expression->isChecked()};
}

void ReplaceWindow::say(const QString& text, bool fault)
{
    // The empty style sheet takes away the red left by an earlier fault.
    message->setStyleSheet(fault ? QStringLiteral("color: #c62828;") : QString());
    message->setText(text);
}

// Works out the buttons and the message afresh from the fields. A valid query clears the message,
// so a result has to be said after this has run, not before. An empty field disables the buttons.
void ReplaceWindow::check_query()
{
    // The captures the replacement may name, said where it is typed.
    replace_line->setToolTip(regular_expression->isChecked() ? tavri::text("captures_tip", code_) : QString());
    const tavri::SearchPattern pattern = tavri::make_pattern(find_line->text(), options());
    const bool usable = pattern.is_valid() && !find_line->text().isEmpty();
    for (QPushButton* button : {find_next_btn, replace_btn, replace_all_btn})
        button->setEnabled(usable && !busy_);
    if (!pattern.is_valid())
        say(tavri::text("invalid_expression", code_).arg(pattern.error), true);
    else
        say(QString());
}

// Returns the pattern even when it is invalid, and does not reject an empty field; callers test
// both before searching.
tavri::SearchPattern ReplaceWindow::checked_pattern()
{
    tavri::SearchPattern pattern = tavri::make_pattern(find_line->text(), options());
    if (!pattern.is_valid())
        say(tavri::text("invalid_expression", code_).arg(pattern.error), true);
    return pattern;
}

// Takes offsets of the written text. The anchor goes to `start` and the caret to `end`; when they
// are equal only a bare caret is placed.
void ReplaceWindow::select_text_range(qsizetype start, qsizetype end)
{
    const QTextDocument& document = *parent->document();
    QTextCursor cursor = parent->textCursor();
    cursor.setPosition(tavri::document_position(document, int(start)));
    if (end > start)
        cursor.setPosition(tavri::document_position(document, int(end), true), QTextCursor::KeepAnchor);
    parent->setTextCursor(cursor);
    parent->ensureCursorVisible();
}

void ReplaceWindow::find_next()
{
    if (busy_ || parent->is_loading())
        return;
    const tavri::SearchPattern pattern = checked_pattern();
    if (!pattern.is_valid() || find_line->text().isEmpty())
        return;
    const QTextDocument& document = *parent->document();
    const QString text = tavri::document_text(document);
    const QTextCursor cursor = parent->textCursor();
    // The search goes on from the end of the selection, so a match selected by the previous call
    // is passed.
    qsizetype from = tavri::text_position(document, cursor.selectionEnd());
    // An empty match where the caret already is would be found again and again.
    if (!cursor.hasSelection()) {
        // With the expression `x*` and the caret at 0 in "abc", the match here is empty and starts
        // at 0, so the search moves on to 1. Without the step the caret would never leave 0.
        const tavri::Match here = tavri::find_next(text, pattern, from, false);
        if (here.start == from && here.length == 0)
            ++from;
    }
    const tavri::Match match = tavri::find_next(text, pattern, from);
    if (match.start < 0) {
        say(tavri::text("not_found", code_));
        return;
    }
    say(QString());
    select_text_range(match.start, match.start + match.length);
}

void ReplaceWindow::replace()
{
    if (busy_ || parent->is_loading() || parent->isReadOnly())
        return;
    const tavri::SearchPattern pattern = checked_pattern();
    if (!pattern.is_valid() || find_line->text().isEmpty())
        return;
    QTextDocument& document = *parent->document();
    QTextCursor cursor = parent->textCursor();
    if (cursor.hasSelection()) {
        const QString text = tavri::document_text(document);
        const qsizetype start = tavri::text_position(document, cursor.selectionStart());
        const qsizetype end = tavri::text_position(document, cursor.selectionEnd());
        // Matching runs against the whole text, anchored at the selection's start, so lookbehind
        // and lookahead see the characters around it. With `(?<=n)cat`, "cat" selected in "concat"
        // matches at 3, while the selected text alone would not.
        const QRegularExpressionMatch match = pattern.expression.match(text, start, QRegularExpression::NormalMatch,
                                                                       QRegularExpression::AnchorAtOffsetMatchOption);
        // The match must also end where the selection ends. With `a+` and the first two letters of
        // "aaaa" selected, the match ends at 4 instead of 2, so nothing is replaced.
        if (match.hasMatch() && match.capturedEnd(0) == end) {
            const tavri::Replacement r{start, end - start,
                                       tavri::expand_replacement(match, replace_line->text(), regular_expression->isChecked())};
            cursor.beginEditBlock();
            apply_replacement(cursor, r);
            cursor.endEditBlock();
            // On from the end of what was put in, so a replacement holding the query is passed.
            select_text_range(start + r.text.size(), start + r.text.size());
        }
    }
    // Runs whether or not something was replaced, so with no match selected the command only moves
    // to the next one.
    find_next();
}

// Escape and the window's close button both arrive here. During a run the wish is only noted, and
// the step that ends the run calls QDialog::reject() itself.
void ReplaceWindow::reject()
{
    if (busy_)
        close_when_done_ = true;
    else
        QDialog::reject();
}

// `busy_` is set before check_query() because that reads it to enable the buttons. The fields stay
// disabled during a run since find_replacements() reads them again after the gathering.
void ReplaceWindow::set_busy(bool busy)
{
    busy_ = busy;
    find_line->setEnabled(!busy);
    replace_line->setEnabled(!busy);
    for (QCheckBox* box : {match_case, whole_word, regular_expression})
        box->setEnabled(!busy);
    check_query();
}

void ReplaceWindow::replace_all()
{
    if (busy_ || parent->is_loading() || parent->isReadOnly())
        return;
    const tavri::SearchPattern pattern = checked_pattern();
    if (!pattern.is_valid() || find_line->text().isEmpty())
        return;
    set_busy(true);
    gathered_.clear();
    // Reserves room up front so that appending block by block does not keep regrowing and copying
    // a large string.
    gathered_.reserve(parent->document()->characterCount());
    gather_from_ = parent->document()->firstBlock();
    gather_revision_ = parent->document()->revision();
    // The first slice runs directly, so a short text is gathered without waiting for the timer.
    gather_slice();
}

void ReplaceWindow::gather_slice()
{
    // The text changed between slices (a reload from disk): what was gathered is of another text.
    if (parent->document()->revision() != gather_revision_) {
        // replace_all() returns at once while busy, so the flag has to be dropped before the
        // restart.
        set_busy(false);
        replace_all();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    int blocks = 0;
    // The callback says whether to go on. The clock is read only at every 256th call, which keeps
    // its cost away from short blocks; a valid block returned is where the next slice continues.
    gather_from_ = tavri::append_document_text(gather_from_, gathered_,
                                               [&] { return (++blocks % 256) != 0 || clock.elapsed() < SLICE_MS; });
    if (gather_from_.isValid()) {
        gather_timer_->start();
        return;
    }
    find_replacements();
}

void ReplaceWindow::find_replacements()
{
    // The matches are found on a worker, over the gathered copy of the text as written; the
    // document is changed only on the GUI thread.
    const tavri::SearchPattern pattern = checked_pattern();
    QPointer<ReplaceWindow> self(this);
    // The worker gets its own values and touches no widget. The exchange hands over the gathered
    // text without copying it and leaves `gathered_` empty.
    QThreadPool::globalInstance()->start([self, text = std::exchange(gathered_, QString()), pattern,
                                          replacement = replace_line->text(), regex = regular_expression->isChecked(),
                                          revision = gather_revision_] {
        std::vector<tavri::Replacement> found = tavri::find_replacements(text, pattern, replacement, regex);
        // The result is posted to the application object because the dialog may be gone by then;
        // `self` is tested on the GUI thread, where the dialog lives.
        QMetaObject::invokeMethod(qApp, [self, found = std::move(found), revision]() mutable {
            if (self)
                self->take_replacements(std::move(found), revision);
        }, Qt::QueuedConnection);
    });
}

void ReplaceWindow::take_replacements(std::vector<tavri::Replacement> replacements, int revision)
{
    // The text changed meanwhile (a reload from disk): the matches are of another text.
    if (parent->document()->revision() != revision) {
        set_busy(false);
        replace_all();
        return;
    }
    if (replacements.empty()) {
        set_busy(false);
        say(tavri::text("not_found", code_));
        // Emitted for zero matches too, so a listener hears the end of the run either way.
        Q_EMIT replace_all_done(0);
        if (close_when_done_)
            QDialog::reject();
        return;
    }
    // Not empty from here on, which apply_slice() relies on when it reads the last entry first.
    pending_ = std::move(replacements);
    left_ = pending_.size();
    applied_count_ = qsizetype(pending_.size());
    block_started_ = false;
    apply_slice();
}

void ReplaceWindow::apply_slice()
{
    QElapsedTimer clock;
    clock.start();
    QTextCursor cursor(parent->document());
    // Joining the previous block keeps later slices in the same undo step as the first one.
    if (block_started_)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    block_started_ = true;
    qsizetype span_end = pending_[left_ - 1].start + pending_[left_ - 1].length;
    // Last match first: the places of the ones before stay where they were found.
    while (left_ > 0) {
        const tavri::Replacement& r = pending_[left_ - 1];
        // With matches of length 5 at 29000, 35000 and 50000, the span ends at 50005. The one at
        // 35000 fits (15005), but 29000 gives 21005, so the block is closed and joined again, and
        // the span now ends at 29005.
        if (span_end - r.start > EDIT_BLOCK_SPAN) {
            cursor.endEditBlock();
            cursor.joinPreviousEditBlock();
            span_end = r.start + r.length;
        }
        // Needs `pending_` in ascending order. Replacing "a" by "bbb" in "a-a" changes offset 2
        // first, and offset 0 still holds; the other way round the second match would have moved
        // to 4.
        apply_replacement(cursor, r);
        --left_;
        if ((left_ % 64) == 0 && clock.elapsed() >= SLICE_MS)
            break;
    }
    cursor.endEditBlock();
    if (left_ > 0) {
        apply_timer_->start();
        return;
    }
    pending_.clear();
    set_busy(false);
    // Comes after set_busy(), whose check_query() would otherwise wipe the count.
    say(tavri::text("replaced_count", code_).arg(applied_count_));
    Q_EMIT replace_all_done(applied_count_);
    if (close_when_done_)
        QDialog::reject();
}
