#pragma once
// The program's file and folder dialogs, behind one replaceable function so tests can supply
// the chosen path without a native dialog. The path comes back with "/" separators.
#include <QString>
#include <QWidget>
#include <functional>

class FileChooser {
public:
    enum class Mode { Open, Save, Folder };
    // Gives the chosen path, or an empty text when the dialog was cancelled.
    using Function = std::function<QString(QWidget* parent, Mode mode, const QString& start, const QString& filters)>;

    // `filters` is ignored for a folder.
    static QString choose(QWidget* parent, Mode mode, const QString& start, const QString& filters = QString());
    // An executable for a run or debug template, starting in `start`; empty when none was chosen.
    static QString choose_executable(QWidget* parent, const QString& start);
    // Replaces the dialogs; an empty function brings the real dialogs back.
    static void set_function(Function function);
};
