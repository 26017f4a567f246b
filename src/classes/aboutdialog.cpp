#include "aboutdialog.h"

#include "defaults.h"
#include "functions.h"

#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tavri Updater"));
    auto layout = new QVBoxLayout(this);
    auto icon = new QLabel(this);
    icon->setPixmap(QIcon(tavri::resource_path(QStringLiteral("Tavri.ico"))).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    auto name = new QLabel(QStringLiteral("Tavri %1").arg(tavri::VERSION), this);
    name->setAlignment(Qt::AlignCenter);
    auto license = new QPushButton(QStringLiteral("LICENSE"), this);
    connect(license, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(tavri::resource_path(QStringLiteral("LICENSE"))));
    });
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(license);
}
