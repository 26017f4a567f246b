#include "extensionssettings.h"

#include <QVBoxLayout>

ExtensionsSettings::ExtensionsSettings(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    auto layout = new QVBoxLayout(this);
    list = new QListWidget(this);
    import_btn = new QPushButton(this);
    layout->addWidget(list);
    layout->addWidget(import_btn);
}
