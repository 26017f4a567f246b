#include "extensionssettings.h"

#include "defaults.h"
#include "extensionenv.h"
#include "fileops.h"
#include "filechooser.h"
#include "idewindow.h"
#include "paths.h"
#include "settings.h"
#include "texts.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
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

    environment_label = new QLabel(this);
    environment = new QLineEdit(this);
    environment_label->setBuddy(environment);
    choose_environment_btn = new QPushButton(this);
    clear_environment_btn = new QPushButton(this);
    reload_btn = new QPushButton(this);
    auto row = new QHBoxLayout;
    row->addWidget(environment, 1);
    row->addWidget(choose_environment_btn);
    row->addWidget(clear_environment_btn);
    layout->addWidget(environment_label);
    layout->addLayout(row);
    layout->addWidget(reload_btn);
    for (QPushButton* button : {import_btn, choose_environment_btn, clear_environment_btn, reload_btn})
        button->setAutoDefault(false);
    environment_error = new QLabel(this);
    environment_error->setWordWrap(true);
    environment_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    environment_error->hide();
    layout->insertWidget(layout->indexOf(reload_btn), environment_error);
    connect(environment, &QLineEdit::returnPressed, this, [this] { choose_environment(environment->text().trimmed()); });
    connect(choose_environment_btn, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, environment_label->text(), environment->text());
        if (!folder.isEmpty())
            choose_environment(tavri::to_slashes(folder));
    });
    connect(clear_environment_btn, &QPushButton::clicked, this, [this] { choose_environment(QString()); });
    connect(reload_btn, &QPushButton::clicked, this, &ExtensionsSettings::reload_requested);
}

void ExtensionsSettings::choose_environment(const QString& folder)
{
    const QString code = tavri::current_language();
    // Checked before it is stored: a folder that is no usable environment changes nothing.
    const QString error = tavri::ext::use_environment(folder, code);
    if (!error.isEmpty()) {
        show_environment(error);
        return;
    }
    auto settings = tavri::open_group(QStringLiteral("Settings"));
    settings->setValue(QLatin1String(tavri::ext::ENVIRONMENT_SETTING), folder);
    settings->sync();
    show_environment({});
    Q_EMIT environment_chosen(folder);
}

void ExtensionsSettings::show_environment(const QString& error)
{
    environment->setText(tavri::read_text(*tavri::open_group(QStringLiteral("Settings")),
                                          QLatin1String(tavri::ext::ENVIRONMENT_SETTING)));
    environment_error->setText(error);
    environment_error->setVisible(!error.isEmpty());
}

void ExtensionsSettings::relabel_environment(const QString& code)
{
    environment_label->setText(tavri::text("extension_env", code));
    choose_environment_btn->setText(tavri::text("choose_btn", code));
    clear_environment_btn->setText(tavri::text("clear_btn", code));
    reload_btn->setText(tavri::text("reload_extensions_btn", code));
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
