#include "extensionssettings.h"

#include "defaults.h"
#include "fileops.h"
#include "filechooser.h"
#include "idewindow.h"
#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QVBoxLayout>

ExtensionsSettings::ExtensionsSettings(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    auto layout = new QVBoxLayout(this);
    list = new QListWidget(this);
    import_btn = new QPushButton(this);
    layout->addWidget(list);
    layout->addWidget(import_btn);
    connect(import_btn, &QPushButton::clicked, this, &ExtensionsSettings::import_ext);
}

void ExtensionsSettings::import_ext()
{
    const QString chosen = tavri::to_slashes(FileChooser::choose(this, FileChooser::Mode::Open, QDir::rootPath(),
                                                                 QStringLiteral("Extensions Files (*.py)")));
    const QFileInfo source(chosen);
    if (chosen.isEmpty() || !source.isFile() || !chosen.endsWith(QLatin1String(".py")))
        return;

    const QString folder = tavri::config_item(QStringLiteral("extensions"));
    const QString target = folder + QLatin1Char('/') + source.fileName();
    QString reason;
    if (!QDir().mkpath(folder))
        reason = QStringLiteral("the extension folder %1 cannot be created").arg(folder);
    else if (QFileInfo(target).exists() && QFileInfo(target).canonicalFilePath() == source.canonicalFilePath())
        reason = QStringLiteral("it is already in the extension folder");
    else if (!tavri::copy_file_with_metadata(chosen, target))
        reason = QStringLiteral("it cannot be copied to %1").arg(target);
    if (!reason.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Tavri"), QStringLiteral("Cannot import %1: %2").arg(chosen, reason));
        return;
    }

    auto window = qobject_cast<IdeWindow*>(parentWidget());
    if (!window)
        return;
    window->restart();
    if (window->restarting)
        reject();
}
