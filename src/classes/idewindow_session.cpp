// Closing, restarting_ and the last run.
#include "editortab.h"
#include "idewindow.h"
#include "recovery.h"
#include "settings.h"
#include "tabwidget.h"
#include "texts.h"
#include "warning.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <algorithm>

std::function<void(const QString&, const QStringList&)> IdeWindow::start_anew =
    [](const QString& program, const QStringList& arguments) {
        if (!QProcess::startDetached(program, arguments))
            QMessageBox::critical(nullptr, QStringLiteral("Tavri"),
                                  QStringLiteral("Cannot start %1 again; start it by hand.").arg(program));
        QCoreApplication::quit();
    };

void IdeWindow::closeEvent(QCloseEvent* event)
{
    const QList<EditorTab*> editors = all_editors();
    // Only the changed tabs are saved: an untouched tab's file may have been changed by another
    // program since, and rewriting it would undo that.
    QList<EditorTab*> unsaved;
    std::copy_if(editors.begin(), editors.end(), std::back_inserter(unsaved),
                 [](const EditorTab* tab) { return tab->is_unsaved(); });
    if (!unsaved.isEmpty() && !settle_unsaved(unsaved, tavri::tr_key("warning_text"))) {
        event->ignore();
        return;
    }
    // Text typed less than a second ago with autosave on is written before the program ends.
    for (EditorTab* tab : editors) {
        if (!tab->finish_pending_save()) {
            event->ignore();
            return;
        }
    }
    // A normal end keeps no recovery copies: every text was saved or given up just now.
    for (EditorTab* tab : editors)
        tab->forget_recovery();
    tavri::RecoveryQueue::wait();
    write_last_run();
    event->accept();
}

void IdeWindow::write_last_run()
{
    // Detached editors come back as the last tabs, the last of them current.
    const QList<QPointer<EditorTab>> detached = detached_editors_;
    for (const QPointer<EditorTab>& editor : detached)
        if (editor)
            editor->close();

    auto last = tavri::open_group(QStringLiteral("Last"));
    for (EditorTab* tab : all_editors())
        last->setValue(tavri::last_key_for_path(tab->file), editor_tabs->indexOf(tab));
    last->setValue(QStringLiteral("current"), editor_tabs->currentIndex());
    if (project_.is_open())
        last->setValue(QStringLiteral("project"), project_.folder());
    last->sync();

    tavri::write_int_list(*options, QStringLiteral("Splitter"), controls_.splitter->sizes());
    if (isMaximized())
        options->setValue(QStringLiteral("Geometry"), QStringLiteral("Maximized"));
    else
        options->setValue(QStringLiteral("Geometry"), geometry());
    options->sync();
}

bool IdeWindow::restart()
{
    const QString answer =
        WarningMessageBox(this, TextKey{"restart_btn"}, TextKey{"restart_warning"}, WarningMessageBox::RESTART).wait();
    if (answer != tavri::tr_key("restart_btn"))
        return false;
    if (!close())
        return false;
    restarting_ = true;
    start_anew(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    return true;
}

void IdeWindow::replay_last_run()
{
    auto last = tavri::open_group(QStringLiteral("Last"));
    const QString folder = tavri::read_text(*last, QStringLiteral("project"));
    QList<QPair<QString, int>> stored;
    for (const QString& key : last->childKeys()) {
        if (key == QLatin1String("current") || key == QLatin1String("project"))
            continue;
        const auto path = tavri::path_for_last_key(key);
        const auto index = tavri::read_int(*last, key);
        if (path && index)
            stored.append({*path, *index});
    }
    const auto current = tavri::read_int(*last, QStringLiteral("current"));
    // Cleared before anything is opened: should opening end the program, the next start must not
    // try the same again.
    last->clear();
    last->sync();

    if (!folder.isEmpty())
        open_project(folder);
    for (const auto& [path, index] : tavri::last_replay_order(stored))
        add_tab(path, index);
    if (current && *current >= 0 && *current < editor_tabs->count())
        editor_tabs->setCurrentIndex(*current);
}
