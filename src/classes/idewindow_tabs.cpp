// Editor tabs and file commands of the main window.
#include "editortab.h"
#include "filetree.h"
#include "gitlinemarker.h"
#include "gittreedecoration.h"
#include "filechooser.h"
#include "filetree.h"
#include "findwindow.h"
#include "fileops.h"
#include "functions.h"
#include "highlighter.h"
#include "highlightmaker.h"
#include "idewindow.h"
#include "lazyformatter.h"
#include "linepieces.h"
#include "paths.h"
#include "languageregistry.h"
#include "projectfile.h"
#include "settings.h"
#include "startup.h"
#include "tabwidget.h"
#include "textcodec.h"
#include "textedit.h"
#include "textload.h"
#include "texts.h"
#include "warning.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHash>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>

namespace {

QString file_filters()
{
    return tavri::update_filters(tavri::language_list()).join(QStringLiteral(";;"));
}

// Skipped rule-file entries are told once, without stopping the file from opening.
void show_rule_problems(QWidget* parent, const QStringList& problems)
{
    if (problems.isEmpty())
        return;
    // Parented, so an open box never keeps the program alive after the main window closed.
    auto box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavri"), tavri::problem_summary(problems),
                               QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

// A file too large to hold comfortably as text opens only when the user agrees. A binary file
// needs no question: its tab only says that it cannot be shown.
bool confirm_large_file(QWidget* parent, const QString& file, const QString& encoding)
{
    const qint64 size = QFileInfo(file).size();
    if (size <= tavri::LARGE_TEXT_FILE_SIZE || tavri::file_looks_binary(file, encoding))
        return true;
    const QString question = QStringLiteral("\"%1\" is %2 MB large; as text it takes about %3 MB of memory. Open it?")
                                 .arg(file).arg(size >> 20).arg((size >> 20) * 2);
    return QMessageBox::question(parent, tavri::tr_key("warning_text"), question, QMessageBox::Open | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Open;
}

}  // namespace

void IdeWindow::add_tab(const QString& given, int row)
{
    // 1-2. Only existing regular files, in "/" form. The separators are made "/" first, so a
    // path given in "\\" form is found on every platform.
    const QString filename = tavri::to_slashes(given);
    const tavri::ArgumentKind kind = tavri::classify_argument(filename);
    if (kind == tavri::ArgumentKind::Ignored)
        return;

    // 3. An open file only becomes current.
    for (int i = 0; i < editor_tabs->count(); ++i) {
        if (auto open = qobject_cast<EditorTab*>(editor_tabs->widget(i)); open && open->file == filename) {
            editor_tabs->setCurrentIndex(i);
            return;
        }
    }

    // 4. Rule files go to the highlight maker.
    if (kind == tavri::ArgumentKind::RuleFile) {
        HighlightMaker maker(filename, tavri::highlight_maker_title(filename), this);
        maker.exec();
        return;
    }

    // 5. Project files go to the project settings.
    if (kind == tavri::ArgumentKind::Project) {
        if (!project_.is_open())
            open_project(tavri::project_folder_of(filename).chopped(1));
        if (project_.is_open())
            project_settings();
        return;
    }

    // 6. The editor; a file that could not be read at all opens no tab.
    if (!confirm_large_file(this, filename, tavri::read_text(*settings, QStringLiteral("Encoding"))))
        return;
    auto tab = new EditorTab(filename, this);
    if (!tab->load_error.isEmpty()) {
        if (!tab->encoding_unknown || !std::exchange(unknown_encoding_told_, true))
            show_file_error(tab->load_error.contains(filename) ? tab->load_error
                                                               : QStringLiteral("%1: %2").arg(filename, tab->load_error));
        delete tab;
        return;
    }
    tab->setAttribute(Qt::WA_DeleteOnClose);
    // A large file is read after the tab is made; should that fail, the tab goes again.
    connect(tab, &EditorTab::load_failed, this, [this, tab](const QString& reason) {
        show_file_error(reason);
        const int at = editor_tabs->indexOf(tab);
        if (at >= 0)
            editor_tabs->removeTab(at);
        tab->deleteLater();
    });

    // 7-13. Autosave, font, context menu, status labels, caret, current-line tint.
    connect_editor(tab);

    // 14. Language, highlighter and run commands.
    apply_language(tab);

    // 15-16. Title and recent files.
    tab->setWindowTitle(tab->filename);
    record_opening(tab->file);

    // 17-18. Into the container, current, with the full path as tool tip.
    const int index = row < 0 || row > editor_tabs->count() ? editor_tabs->addTab(tab, tavri::as_label(tab->filename))
                                                             : editor_tabs->insertTab(row, tab, tavri::as_label(tab->filename));
    editor_tabs->setCurrentIndex(index);
    editor_tabs->setTabToolTip(editor_tabs->currentIndex(), tab->file);
    // Only now, on screen in the container: focus given to a widget not yet shown is lost, and
    // the empty-state button that hides on the first tab would hand it to the tab bar.
    tab->setFocus();
    // Extensions see the tab once its whole text is in.
    tab->when_loaded([this, tab] { Q_EMIT events_->tab_opened(tab); });
}

void IdeWindow::connect_editor(EditorTab* tab)
{
    connect(tab, &QPlainTextEdit::textChanged, this, [this, tab] { auto_save(tab); });
    // Files dropped on the text open here, also while the tab is shown in a window of its own.
    connect(tab, &EditorTab::files_dropped, this, &IdeWindow::open_urls);
    connect(tab, &EditorTab::status_message, this, &IdeWindow::show_status);
    if (const auto font = tavri::read_font(*settings, QStringLiteral("Font")))
        tab->setFont(*font);
    wire_editor_menu(new TextEditMenu(tab));
    connect(tab, &QPlainTextEdit::cursorPositionChanged, this, [this, tab] {
        const QTextCursor cursor = tab->textCursor();
        controls_.position_code->setText(QStringLiteral("%1:%2")
                                   .arg(tavri::line_number(cursor.block()) + 1)
                                   .arg(tavri::column_number(cursor) + 1));
    });
    connect(tab, &QPlainTextEdit::selectionChanged, this, [this, tab] {
        const QTextCursor cursor = tab->textCursor();
        const int chars = tavri::selection_length(cursor);
        controls_.selection_code->setText(chars > 1 ? QStringLiteral(" (%1 chars)").arg(chars) : QString());
    });
    // The caret goes to the end of the text, once the whole text is in.
    tab->when_loaded([tab] { tab->moveCursor(QTextCursor::End); });
    connect(tab, &QPlainTextEdit::cursorPositionChanged, tab, &EditorTab::highlight_current_line);
    // Lines changed against the last commit, in the gutter; a save changes the tree's states too.
    if (GIT_INSTALLED) {
        auto marker = new GitLineMarker(tab);
        connect(file_tree_->git_marks, &GitTreeMarks::repository_changed, marker, &GitLineMarker::refresh_base);
        connect(tab, &EditorTab::saved, file_tree_->git_marks, &GitTreeMarks::refresh);
    }
}

void IdeWindow::apply_language(EditorTab* tab)
{
    // When several records claim the extension, the last one in registry order decides.
    const tavri::LanguageEntry* entry = tavri::language_list().lookup_by_file(tab->file);
    if (!entry)
        return;
    // A language without a rule file yet gets no highlighter.
    if (!entry->record.highlight.isEmpty()) {
        auto highlighter = new Highlighter(tavri::resource_path(entry->record.highlight), tab->document());
        tab->set_highlighter(highlighter);
        show_rule_problems(this, highlighter->problems);
        // Sent once per highlighter, and a tab gets one: the first long line is told of alone.
        connect(highlighter->formatter(), &LazyFormatter::long_line_skipped, this,
                [this](int line) { show_status(tavri::long_line_message(line)); });
        connect(highlighter->formatter(), &LazyFormatter::slow_rule, this,
                [this](int line) { show_status(tavri::slow_rule_message(line)); });
    }
    if (project_.is_open()) {
        // A project record without a text template leaves the tab without one.
        tab->start_command = project_.member("start_command");
        tab->debug_command = project_.member("debug_command");
    } else {
        tab->start_command = entry->record.start_command;
        tab->debug_command = entry->record.debug_command;
    }
    tab->language = entry->name;
}

bool IdeWindow::save_file(EditorTab* tab)
{
    if (!tab)
        tab = current_editor();
    return tab && tab->save();
}

void IdeWindow::new_file()
{
    const QString folder = tavri::read_text(*options, QStringLiteral("Folder"));
    const QString chosen = tavri::to_slashes(
        FileChooser::choose(this, FileChooser::Mode::Save, tavri::join_path(folder, QStringLiteral("untitled")), file_filters()));
    if (chosen.isEmpty())
        return;
    options->setValue(QStringLiteral("Folder"), tavri::folder_of(chosen));
    QString error;
    if (!tavri::write_file_atomically(chosen, QByteArray(), &error)) {
        show_file_error(error);
        return;
    }
    add_tab(chosen);
}

void IdeWindow::open_file()
{
    const QString chosen = tavri::to_slashes(FileChooser::choose(
        this, FileChooser::Mode::Open, tavri::read_text(*options, QStringLiteral("Folder")), file_filters()));
    if (chosen.isEmpty())
        return;
    options->setValue(QStringLiteral("Folder"), tavri::folder_of(chosen));
    add_tab(chosen);
}

void IdeWindow::save_as()
{
    EditorTab* tab = current_editor();
    // The notice shown for an undecodable file is no text of the file: never write it anywhere.
    if (!tab || tab->is_undecodable())
        return;
    const QString start = tavri::join_path(tavri::read_text(*options, QStringLiteral("Folder")), tab->filename);
    const QString chosen = tavri::to_slashes(FileChooser::choose(this, FileChooser::Mode::Save, start, file_filters()));
    if (chosen.isEmpty())
        return;
    options->setValue(QStringLiteral("Folder"), tavri::folder_of(chosen));
    // Never two tabs claiming one file with different texts: a tab that holds the chosen file
    // takes the new text, and one with changes of its own is not written over.
    EditorTab* holder = nullptr;
    for (EditorTab* editor : all_editors())
        if (editor != tab && editor->file == QFileInfo(chosen).absoluteFilePath())
            holder = editor;
    if (holder && holder->is_unsaved()) {
        show_file_error(QStringLiteral("Cannot save as %1: it is open in another tab with unsaved changes. "
                                       "Save or close that tab first.").arg(chosen));
        return;
    }

    // Written the way an editor saves its own file: the stored encoding, the platform's line ends.
    QString text = tab->document_text();
#ifdef Q_OS_WIN
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
#endif
    QString error;
    const auto data = tavri::encode_text(text, tab->encoding(), &error);
    if (!data) {
        show_file_error(QStringLiteral("Cannot save %1: %2").arg(chosen, error));
        return;
    }
    if (!tavri::write_file_atomically(chosen, *data, &error)) {
        show_file_error(error);
        return;
    }
    if (holder)
        holder->reload();
    add_tab(chosen);
}

void IdeWindow::auto_save(EditorTab* tab)
{
    if (tavri::read_flag(*settings, QStringLiteral("Autosave")))
        tab->schedule_autosave();
}

void IdeWindow::show_find_window()
{
    // Without an editor tab there is nothing to search; the Edit menu is disabled then anyway.
    if (EditorTab* tab = current_editor()) {
        FindWindow window(tab);
        window.exec();
    }
}

void IdeWindow::show_file_error(const QString& reason)
{
    // The reason names the file and what went wrong; the title is the interface's own.
    WarningMessageBox box(this, TextKey{"warning_text"}, TextKey{"permission_denied"}, WarningMessageBox::INFO);
    box.setText(reason);
    box.wait();
}

void IdeWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void IdeWindow::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    open_urls(event->mimeData()->urls());
}

void IdeWindow::open_urls(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    open_paths(paths);
}

namespace {
// Up to this many files open at once; more go in batches.
constexpr qsizetype OPEN_AT_ONCE = 20;
// A batch ends after this long, so the window answers between batches.
constexpr qint64 BATCH_MS = 40;
}  // namespace

void IdeWindow::open_paths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (paths.size() > OPEN_MANY_LIMIT) {
        const auto answer = QMessageBox::question(
            this, tavri::tr_key("warning_text"), QStringLiteral("Open %1 files, each in a tab of its own?").arg(paths.size()),
            QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Open)
            return;
    }
    if (paths.size() <= OPEN_AT_ONCE && paths_to_open() == 0) {
        for (const QString& path : paths)
            add_tab(path);
        return;
    }
    if (paths_to_open() == 0) {
        pending_paths_.clear();
        pending_done_ = 0;
        // The tab bar is laid out once at the end, not at every batch.
        editor_tabs->hold_layout();
    }
    pending_paths_ += paths;
    if (!open_timer_) {
        open_timer_ = new QTimer(this);
        open_timer_->setInterval(0);
        connect(open_timer_, &QTimer::timeout, this, &IdeWindow::open_next_batch);
    }
    open_timer_->start();
}

void IdeWindow::open_next_batch()
{
    if (opening_batch_)
        return;
    opening_batch_ = true;
    QElapsedTimer clock;
    clock.start();
    while (paths_to_open() > 0 && !restarting_ && (clock.elapsed() < BATCH_MS)) {
        const QString path = pending_paths_[pending_done_++];
        add_tab(path);
    }
    opening_batch_ = false;
    if (paths_to_open() > 0 && !restarting_) {
        show_status(QStringLiteral("Opening files: %1 of %2").arg(pending_done_).arg(pending_paths_.size()));
        return;
    }
    open_timer_->stop();
    editor_tabs->release_layout();
    show_status(QStringLiteral("Opened %1 files").arg(pending_paths_.size()));
    pending_paths_.clear();
    pending_done_ = 0;
}

void IdeWindow::rename_open_tabs(const QString& old_path, const QString& new_path)
{
    // Every editor of a file at the old path, or inside it when a folder moved, follows through its
    // file, detached ones too: one left on the old path would write its text back there.
    QHash<EditorTab*, QString> before;
    for (EditorTab* editor : all_editors())
        before.insert(editor, editor->file);
    if (TabFile::follow_rename(old_path, new_path) == 0)
        return;
    for (auto moved = before.cbegin(); moved != before.cend(); ++moved) {
        EditorTab* editor = moved.key();
        const int i = editor_tabs->indexOf(editor);
        if (editor->file == moved.value() || i < 0)
            continue;
        editor_tabs->setTabText(i, tavri::as_label(editor->filename));
        editor_tabs->setTabToolTip(i, editor->file);
    }
    sel_tab();
}
