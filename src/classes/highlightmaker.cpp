#include "highlightmaker.h"

HighlightMaker::HighlightMaker(const QString& path, const QString& title, QWidget* parent)
    : QDialog(parent), file(path)
{
    setWindowTitle(title);
}
