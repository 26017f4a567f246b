/*
 * Sets up a modal message box whose type decides its buttons, their labels and what Enter and
 * Escape do. Both constructors read the interface language first and then call build(), so all
 * table texts of one box share a language. Callers then either take the clicked label from wait()
 * or use ask_to_save(), which maps the button to an enum.
 */
#include "warning.h"

#include "mnemonics.h"
#include "texts.h"

#include <QAbstractButton>
#include <QPushButton>

WarningMessageBox::WarningMessageBox(QWidget* parent, TextKey title, TextKey text_all_lang, int msg_type)
    : QMessageBox(parent), language_(tavri::current_language())
{
    build(tavri::text(title.name, language_), text_all_lang, msg_type);
}

WarningMessageBox::WarningMessageBox(QWidget* parent, const QString& title, TextKey text_all_lang,
                                     int msg_type)
    : QMessageBox(parent), language_(tavri::current_language())
{
    build(title, text_all_lang, msg_type);
}

void WarningMessageBox::build(const QString& title, TextKey text_all_lang, int msg_type)
{
    setWindowModality(Qt::ApplicationModal);
    setIcon(QMessageBox::NoIcon);
    setStyleSheet(QStringLiteral("QPushButton {min-width: 150px}"));
    setWindowTitle(title);
    setText(tavri::text(text_all_lang.name, language_));

    // Call it only after setStandardButtons(): button() returns null for a button the box does not
    // hold.
    auto labelled = [this](StandardButton which, const char* key) {
        button(which)->setText(tavri::text(key, language_));
    };
    switch (msg_type) {
    case SAVE:
        setStandardButtons(Save | Discard | Cancel);
        labelled(Save, "save_btn");
        labelled(Discard, "discard_btn");
        labelled(Cancel, "cancel_btn");
        setDefaultButton(Save);
        setEscapeButton(Cancel);
        break;
    case UPDATE:
        setStandardButtons(Yes | No);
        labelled(Yes, "update_btn");
        labelled(No, "cancel_btn");
        setDefaultButton(Yes);
        setEscapeButton(No);
        break;
    // Qt can detect an escape button by a unique reject or No role, but Ok and Ignore both have
    // the accept role, so none is found.
    case RESTART:
        // No escape button: Escape and the title bar leave it open; only its two buttons close it.
        setStandardButtons(Ok | Ignore);
        labelled(Ok, "restart_btn");
        labelled(Ignore, "later_btn");
        setDefaultButton(Ok);
        break;
    // INFO and any unlisted number land here; the single Ok keeps the label Qt gives it.
    default:
        setStandardButtons(Ok);
        setDefaultButton(Ok);
        setEscapeButton(Ok);
    }
}

WarningMessageBox::SaveAnswer WarningMessageBox::ask_to_save(QWidget* parent, const QString& title)
{
    WarningMessageBox box(parent, title, TextKey{"save_warning"}, SAVE);
    box.exec();
    // Comparing the standard button, not its label, makes the answer independent of the language.
    // With no clicked button the value is NoButton, which falls to Cancel.
    switch (box.standardButton(box.clickedButton())) {
    case Save:
        return SaveAnswer::Save;
    case Discard:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::Cancel;
    }
}

QString WarningMessageBox::wait()
{
    exec();
    QAbstractButton* clicked = clickedButton();
    // The label as it reads, without the mnemonic mark.
    return clicked ? tavri::plain_label(clicked->text()) : QString();
}
