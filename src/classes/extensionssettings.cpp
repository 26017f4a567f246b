/*
 * Keeps the check boxes, the stored switches and the environment row of one dialog in step. The
 * store fills a box in add_extension; later a click goes the other way through extension_enable,
 * which compares the two and writes only a difference. Requests about the environment and about
 * reloading leave as signals, and their outcome comes back through show_environment. The
 * environment row has no captions until relabel_environment is called.
 */
#include "extensionssettings.h"

#include "defaults.h"
#include "fileops.h"
#include "filechooser.h"
#include "paths.h"
#include "settings.h"
#include "texts.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

// The widgets belong to the dialog through Qt's parent, so only the settings group needs an owner
// of its own.
ExtensionsSettings::ExtensionsSettings(QWidget* parent)
    : QDialog(parent), ext_list(tavri::open_group(QStringLiteral("Extensions")))
{
    setModal(true);
    auto layout = new QVBoxLayout(this);
    list = new QListWidget(this);
    import_btn = new QPushButton(this);
    layout->addWidget(list);
    layout->addWidget(import_btn);
    connect(import_btn, &QPushButton::clicked, this, &ExtensionsSettings::import_ext);
    // itemClicked comes from the user's mouse only, so the setCheckState calls in add_extension
    // and switch_off neither write to the store nor ask for a restart through this slot.
    connect(list, &QListWidget::itemClicked, this, &ExtensionsSettings::extension_enable);

    environment_label = new QLabel(this);
    environment = new QLineEdit(this);
    environment_label->setBuddy(environment);
    choose_environment_btn = new QPushButton(this);
    clear_environment_btn = new QPushButton(this);
    reload_btn = new QPushButton(this);
    environment_error = new QLabel(this);
    environment_error->setWordWrap(true);
    environment_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    environment_error->hide();
    auto row = new QHBoxLayout;
    row->addWidget(environment, 1);
    row->addWidget(choose_environment_btn);
    row->addWidget(clear_environment_btn);
    layout->addWidget(environment_label);
    layout->addLayout(row);
    layout->addWidget(environment_error);
    layout->addWidget(reload_btn);
    // Enter in the field takes the folder; it must not also press a button of the dialog.
    for (QPushButton* button : {import_btn, choose_environment_btn, clear_environment_btn, reload_btn})
        button->setAutoDefault(false);
    connect(environment, &QLineEdit::returnPressed, this,
            [this] { Q_EMIT environment_wanted(environment->text().trimmed()); });
    connect(choose_environment_btn, &QPushButton::clicked, this, [this] {
        const QString start = environment->text().isEmpty() ? tavri::USER() : environment->text();
        const QString folder = FileChooser::choose(this, FileChooser::Mode::Folder, start);
        // An empty folder means the chooser was cancelled. Passed on, it would be taken as the
        // wish to clear the environment, which is what the clear button emits.
        if (!folder.isEmpty())
            Q_EMIT environment_wanted(folder);
    });
    connect(clear_environment_btn, &QPushButton::clicked, this, [this] { Q_EMIT environment_wanted(QString()); });
    connect(reload_btn, &QPushButton::clicked, this, &ExtensionsSettings::reload_wanted);
}

void ExtensionsSettings::show_environment(const QString& folder, const QString& error)
{
    // Setting the text from code does not emit returnPressed, so showing an answer cannot ask for
    // the environment again.
    environment->setText(folder);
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

ExtensionsSettings::~ExtensionsSettings() = default;

std::optional<int> ExtensionsSettings::stored(const QString& name) const
{
    return tavri::read_int(*ext_list, name);
}

QListWidgetItem* ExtensionsSettings::add_extension(const QString& name)
{
    // This has to come before the check state is read: a new name then reads back as 1 and its box
    // starts checked. A name that is present keeps its value, and anything other than 1, even an
    // unreadable one, shows as unchecked.
    if (!ext_list->contains(name))
        ext_list->setValue(name, 1);
    auto item = new QListWidgetItem(name, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(stored(name) == 1 ? Qt::Checked : Qt::Unchecked);
    return item;
}

QListWidgetItem* ExtensionsSettings::item(const QString& name) const
{
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void ExtensionsSettings::switch_off(const QStringList& names)
{
    // A name without an item is still stored as off, so it comes up unchecked if add_extension
    // lists it later.
    for (const QString& name : names) {
        ext_list->setValue(name, 0);
        for (QListWidgetItem* item : list->findItems(name, Qt::MatchExactly))
            item->setCheckState(Qt::Unchecked);
    }
    ext_list->sync();
}

void ExtensionsSettings::extension_enable(QListWidgetItem* item)
{
    const QString name = item->text();
    // Qt has toggled the box before the click arrives here, so the store still holds the earlier
    // state. With 1 stored and the box now clear, 0 is written and a restart asked for; with 1
    // stored and the box still checked, neither branch applies.
    const std::optional<int> before = stored(name);
    const bool checked = item->checkState() == Qt::Checked;
    // A click that left the box as the store has it changes nothing.
    if (!checked && before == 1)
        ext_list->setValue(name, 0);
    else if (checked && before == 0)
        ext_list->setValue(name, 1);
    else
        return;
    ext_list->sync();
    Q_EMIT restart_wanted();
}

void ExtensionsSettings::import_ext()
{
    const QString chosen = tavri::to_slashes(FileChooser::choose(this, FileChooser::Mode::Open, QDir::rootPath(),
                                                                 QStringLiteral("Extensions Files (*.py)")));
    const QFileInfo source(chosen);
    // A cancelled dialog ends here without a message. The suffix test is case sensitive, so "a.PY"
    // is turned away too.
    if (chosen.isEmpty() || !source.isFile() || !chosen.endsWith(QLatin1String(".py")))
        return;

    const QString folder = tavri::config_item(QStringLiteral("extensions"));
    const QString target = tavri::join_path(folder, source.fileName());
    // The order matters: the folder must exist before the copy, and a file chosen from that folder
    // is caught before it would be copied onto itself. Canonical paths resolve links, so the same
    // file reached by another route is recognised as well.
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

    Q_EMIT restart_wanted();
}
