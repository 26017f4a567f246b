#include "filechooser.h"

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
    if (mode == Mode::Open)
        return QFileDialog::getOpenFileName(parent, QString(), start, filters);
    return QFileDialog::getSaveFileName(parent, QString(), start, filters);
}

void FileChooser::set_function(Function function)
{
    replacement() = std::move(function);
}
