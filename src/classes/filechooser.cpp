/*
 * Sends each request for a path to one process-wide function if one is set, and otherwise to Qt's
 * static file dialogs. Both routes end in to_slashes, so callers see one form of path.
 */
#include "filechooser.h"

#include "functions.h"
#include "paths.h"

#include <QFileDialog>

namespace {
// Returned by reference so that set_function can assign to it; the static is created empty at the
// first call.
FileChooser::Function& replacement()
{
    static FileChooser::Function function;
    return function;
}
}  // namespace

QString FileChooser::choose(QWidget* parent, Mode mode, const QString& start, const QString& filters)
{
    // An empty std::function tests as false. A replacement gets the filters as the caller wrote
    // them, before dialog_name_filters changes them.
    if (replacement())
        return tavri::to_slashes(replacement()(parent, mode, start, filters));
    if (mode == Mode::Folder)
        return tavri::to_slashes(QFileDialog::getExistingDirectory(parent, QString(), start));
    const QString shown = tavri::dialog_name_filters(filters);
#ifdef Q_OS_WIN
    const QFileDialog::Options options;
#else
    // The dialog shows each filter as written and matches by the patterns added after it.
    const QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
#endif
    if (mode == Mode::Open)
        return tavri::to_slashes(QFileDialog::getOpenFileName(parent, QString(), start, shown, nullptr, options));
    return tavri::to_slashes(QFileDialog::getSaveFileName(parent, QString(), start, shown, nullptr, options));
}

QString FileChooser::choose_executable(QWidget* parent, const QString& start)
{
    // Qt separates filters by ";;".
    const QString filters = QStringList{QStringLiteral("Executable files (*.exe)"),
                                        QStringLiteral("Shell files (*.sh *.bat *.vbs)"),
                                        QStringLiteral("All files (*.*)")}
                                .join(QStringLiteral(";;"));
    return choose(parent, Mode::Open, start, filters);
}

void FileChooser::set_function(Function function)
{
    replacement() = std::move(function);
}
