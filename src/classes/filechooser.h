#pragma once
// The file dialogs of the file commands, behind one replaceable function so tests can supply
// the chosen path without a native dialog.
#include <QString>
#include <QWidget>
#include <functional>

class FileChooser {
public:
    enum class Mode { Open, Save };
    // Gives the chosen path, or an empty text when the dialog was cancelled.
    using Function = std::function<QString(QWidget* parent, Mode mode, const QString& start, const QString& filters)>;

    static QString choose(QWidget* parent, Mode mode, const QString& start, const QString& filters);
    // Replaces the dialogs; an empty function brings the real dialogs back.
    static void set_function(Function function);
};
