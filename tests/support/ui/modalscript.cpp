/*
 * Answers modal dialogs from a timer while the code that opened them is blocked. The timer fires
 * inside the dialog's own event loop; each tick looks for an active modal widget, records it in
 * `seen` and gives it to the next answer in the list, or closes it and counts it as unexpected
 * when none is left. check() then turns extra or missing dialogs into a test failure. The
 * functions that make answers do nothing to a dialog themselves: they return a function that acts
 * once the dialog is up.
 */
#include "mnemonics.h"
#include "modalscript.h"

#include "inputdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

// A modal widget already open at this point is remembered, and poll() passes over it. That lets a
// script start while another dialog is showing and answer only those that come after it.
ModalScript::ModalScript(QList<Answer> answers, std::source_location where)
    : answers_(std::move(answers)), where_(where), open_before_(QApplication::activeModalWidget())
{
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

ModalScript::~ModalScript()
{
    timer_.stop();
    check();
}

ModalScript::Answer ModalScript::click(const QString& label)
{
    return [label](QWidget* modal) { QVERIFY2(tavri::test::click_button(modal, label), qPrintable(label)); };
}

ModalScript::Answer ModalScript::dismiss()
{
    return &ModalScript::close_without_acting;
}

namespace {

// A failed expectation inside an answer is reported at the line that wrote the answer.
bool expect(bool condition, const char* what, const std::source_location& where)
{
    // Called directly because QVERIFY would name this line as the place of failure. It does not
    // leave the answer either, so callers return on false.
    return QTest::qVerify(condition, what, "", where.file_name(), int(where.line()));
}

bool expect_equal(const QString& actual, const QString& expected, const char* what,
                  const std::source_location& where)
{
    return QTest::qCompare(actual, expected, what, "expected", where.file_name(), int(where.line()));
}

}  // namespace

ModalScript::Answer ModalScript::choose_file(const QString& path, std::source_location where)
{
    return [path, where](QWidget* modal) {
        auto dialog = qobject_cast<QFileDialog*>(modal);
        if (!expect(dialog, "a file dialog", where))
            return;
        // An empty path stands for cancelling the dialog.
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, but as a slot it can be called by name.
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

ModalScript::Answer ModalScript::type_text(const QString& text, Typing how, std::source_location where)
{
    return [text, how, where](QWidget* modal) {
        auto dialog = qobject_cast<InputDialog*>(modal);
        if (!expect(dialog, "an input dialog", where))
            return;
        // Read before setText() below replaces what the dialog offered.
        if (how.shown)
            *how.shown = dialog->le->text();
        // A null title or label is not compared, while an empty one that is not null must match. A
        // mismatch leaves the dialog open, so the next poll records it again and passes it to the
        // next answer, or closes it as unexpected.
        if (!how.title.isNull() && !expect_equal(dialog->windowTitle(), how.title, "title", where))
            return;
        if (!how.label.isNull() && !expect_equal(dialog->label->text(), how.label, "label", where))
            return;
        dialog->le->setText(text);
        if (how.escape)
            dialog->reject();
        else
            dialog->ok->click();
    };
}

ModalScript::Answer ModalScript::acknowledge(std::source_location where)
{
    return [where](QWidget* modal) {
        auto box = qobject_cast<QMessageBox*>(modal);
        if (expect(box, "a message box", where))
            box->buttons().first()->click();
    };
}

QStringList ModalScript::run(const std::function<void()>& operation, QList<Answer> answers, bool all_needed,
                             std::source_location where)
{
    ModalScript script(std::move(answers), where);
    script.all_needed = all_needed;
    operation();
    // Checked here so that `seen` is returned after the verdict; the destructor checks again, and
    // reported_ keeps the same failure from being reported twice.
    script.check();
    return script.seen;
}

bool ModalScript::check()
{
    QString fault;
    // The two faults do not meet: a dialog counts as unexpected only once no answers are left.
    if (unexpected > 0)
        fault = QStringLiteral("%1 dialog(s) beyond the script").arg(unexpected);
    else if (all_needed && !all_answered())
        fault = QStringLiteral("%1 expected dialog(s) never came").arg(answers_.size());
    if (fault.isEmpty())
        return true;
    // A test that has already failed keeps its first message, but the result is still false.
    if (!reported_ && !QTest::currentTestFailed()) {
        reported_ = true;
        const QString message = fault + QStringLiteral("; seen: ") + seen.join(QLatin1Char(';'));
        QTest::qFail(qPrintable(message), where_.file_name(), int(where_.line()));
    }
    return false;
}

QString ModalScript::entry(const QString& class_name, const QString& title, const QString& text)
{
    return QStringLiteral("%1|%2|%3").arg(class_name, title, text);
}

void ModalScript::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog can be the active modal widget before it is visible; it is left for a later tick.
    if (!modal || !modal->isVisible() || modal == open_before_)
        return;
    const auto box = qobject_cast<QMessageBox*>(modal);
    // A message box gives for example "QMessageBox|Save|Keep changes?"; other dialogs have no text
    // here and end in the bar, as in "QFileDialog|Open|".
    seen.append(entry(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(),
                      box ? box->text() : QString()));
    if (!answers_.isEmpty()) {
        // Qt does not fire a timer again while its timeout is still being handled, so an answer
        // may run its own event loop, as wait_for_progress() does, without another poll breaking
        // in.
        answers_.takeFirst()(modal);
        return;
    }
    ++unexpected;
    close_without_acting(modal);
}

void ModalScript::close_without_acting(QWidget* modal)
{
    if (auto box = qobject_cast<QMessageBox*>(modal); box && !box->buttons().isEmpty()) {
        // Never the button that acts: Escape's button, one that rejects, or "Later" on a
        // restart prompt; the first button only when there is no other.
        QAbstractButton* button = box->escapeButton() ? box->escapeButton() : rejecting_button(box);
        // Null when the box has no Ignore button, which leaves the first button.
        if (!button)
            button = box->button(QMessageBox::Ignore);
        (button ? button : box->buttons().first())->click();
    }
    else if (auto dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

QAbstractButton* ModalScript::rejecting_button(QMessageBox* box)
{
    // Goes by role and not by text, so the interface language makes no difference.
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::RejectRole)
            return button;
    return nullptr;
}

namespace tavri::test {

bool click_button(QWidget* dialog, const QString& label)
{
    // Looks through children at every depth and clicks the first match, so of two buttons with one
    // label only the first found is pressed.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        // Buttons show mnemonic marks once their dialog is open.
        if (button->text() == label || tavri::plain_label(button->text()) == label) {
            button->click();
            return true;
        }
    }
    return false;
}

}  // namespace tavri::test
