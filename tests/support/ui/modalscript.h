#pragma once
// The one way tests answer modal dialogs. The modals that open while a script lives are answered
// by its answers, in order. A modal beyond them is recorded and closed with a button that does not
// act; an answer left over means a dialog the test expected never came. Either fails the test:
// run() checks right after the operation, a script kept as an object checks at check() and again
// when it ends, so an answer never outlives its script to reach a later dialog.
#include "tavritest.h"

// Answers work on dialogs, so the dialog classes come along.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <source_location>

// How ModalScript::type_text answers an input dialog: the title and label it must show (when set),
// Escape instead of OK, and where to put the text the dialog offered.
struct ModalTyping {
    QString title;
    QString label;
    bool escape = false;
    QString* shown = nullptr;
};

class ModalScript {
public:
    using Answer = std::function<void(QWidget*)>;

    explicit ModalScript(QList<Answer> answers = {}, std::source_location where = std::source_location::current());
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // Clicks the button labelled `label`; fails the test when there is none.
    static Answer click(const QString& label);
    // Closes the dialog without acting, as an unexpected one is closed: a message box by its
    // Escape or rejecting button, any other dialog rejected.
    static Answer dismiss();
    // Selects `path` in the file dialog and accepts it; an empty `path` cancels the dialog.
    static Answer choose_file(const QString& path, std::source_location where = std::source_location::current());
    using Typing = ModalTyping;
    // Types `text` into the input dialog and confirms it with OK (or closes it with Escape).
    static Answer type_text(const QString& text, Typing how = {},
                            std::source_location where = std::source_location::current());
    // The first button of a message box: it has only the one.
    static Answer acknowledge(std::source_location where = std::source_location::current());

    // Runs `operation` while `answers` reply to its dialogs in order. Fails the test when a
    // dialog beyond them came, or (with `all_needed`) when an answer was left over. Gives what
    // was seen.
    static QStringList run(const std::function<void()>& operation, QList<Answer> answers = {}, bool all_needed = true,
                           std::source_location where = std::source_location::current());

    // Fails the test, unless it has failed already or this script said so before, when a modal
    // came beyond the answers or (with `all_needed`) an answer is left over; true when neither.
    bool check();
    bool all_answered() const { return answers_.isEmpty(); }

    // How a modal is recorded in `seen`: "Class|title|text" (the text of a message box only).
    static QString entry(const QString& class_name, const QString& title, const QString& text = {});

    QStringList seen;
    int unexpected = 0;
    // Cleared where a dialog may come and go before it is seen, so its answer may go unused.
    bool all_needed = true;

private:
    void poll();
    static void close_without_acting(QWidget* modal);
    static QAbstractButton* rejecting_button(QMessageBox* box);

    QList<Answer> answers_;
    QTimer timer_;
    std::source_location where_;
    // A modal window open before the script began is the test's own, not one to answer.
    QPointer<QWidget> open_before_;
    bool reported_ = false;
};

namespace tavri::test {
// Clicks the push button of `dialog` whose text is `label`; false when there is none.
bool click_button(QWidget* dialog, const QString& label);
}  // namespace tavri::test
