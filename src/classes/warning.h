#pragma once
// The program's message box: one of four button sets, labelled in the interface language read
// at construction; wait() gives the label of the button that closed it.
#include <QMessageBox>

// A key of the interface text table, passed whole so the box picks the language itself.
struct TextKey {
    const char* name;
};

class WarningMessageBox : public QMessageBox {
    Q_OBJECT

public:
    enum Type { INFO = 0, SAVE = 1, UPDATE = 2, RESTART = 3 };

    WarningMessageBox(QWidget* parent, TextKey title, TextKey text_all_lang, int msg_type = INFO);
    WarningMessageBox(QWidget* parent, const QString& title, TextKey text_all_lang, int msg_type = INFO);

    // Shows the box modally and returns the label of the button that closed it.
    QString wait();

    // The answer to the Save / Not save / Cancel question.
    enum class SaveAnswer { Save, Discard, Cancel };
    // Asks that question (the SAVE box titled `title`, the "save_warning" text); a box closed
    // without a button counts as Cancel.
    static SaveAnswer ask_to_save(QWidget* parent, const QString& title);

private:
    void build(const QString& title, TextKey text_all_lang, int msg_type);
    QString language_;
};
