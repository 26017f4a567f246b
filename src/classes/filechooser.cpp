#include "filechooser.h"

#include "functions.h"

#include <QFileDialog>

namespace {
FileChooser::Function& replacement()
{
    static FileChooser::Function function;
    return function;
}
}  // namespace

QString FileChooser::choose(QWidget* parent, Mode mode, const QString& start, const QString& filters)
{
    if (replacement())
        return replacement()(parent, mode, start, filters);
    const QString shown = tavri::dialog_name_filters(filters);
#ifdef Q_OS_WIN
    const QFileDialog::Options options;
#else
    // The dialog shows each filter as written and matches by the patterns added after it.
    const QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
#endif
    if (mode == Mode::Open)
        return QFileDialog::getOpenFileName(parent, QString(), start, shown, nullptr, options);
    return QFileDialog::getSaveFileName(parent, QString(), start, shown, nullptr, options);
}

void FileChooser::set_function(Function function)
{
    replacement() = std::move(function);
}
