/*
 * Adds Git's commands to a menu and runs each against the repository the sources name at that
 * moment. Commands that need a repository do nothing without one; outcomes go to the window's
 * status line, and questions are asked in modal dialogs. Pull chains the others: it fetches on a
 * worker behind a progress dialog, merges on this thread, and settle_merge leads from a conflict
 * to the conflicts dialog. Moving between conflicts needs no repository, since it reads the text
 * of the current editor.
 */
#include "gitcommands.h"

#include "branchesdialog.h"
#include "commitdialog.h"
#include "conflicthighlight.h"
#include "conflictsdialog.h"
#include "editortab.h"
#include "gitavailable.h"
#include "gitcommit.h"
#include "gitconflicts.h"
#include "gitprogressdialog.h"
#include "gitquestions.h"
#include "gitstatus.h"
#include "labels.h"
#include "texts.h"
#include "windowface.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextBlock>
#include "libgit2.h"

using namespace git_questions;

namespace {

// Looks the language up at each call, so a question follows a change of language without a
// relabel.
QString ui_text(const char* key) { return tavri::text(key, tavri::current_language()); }

// Empty for a bare repository, which has no working folder. libgit2 ends the path with a slash;
// cleanPath takes it off, so callers can join with one slash of their own.
QString work_folder_of(git_repository* repository)
{
    const char* workdir = git_repository_workdir(repository);
    return workdir ? QDir::cleanPath(QFile::decodeName(workdir)) : QString();
}

}  // namespace

// The window's widget is the parent of this object and of the actions, so they go when it does.
GitCommands::GitCommands(WindowFace* window, QMenu* git_menu, Sources sources)
    : QObject(window->widget()), window_(window), sources_(std::move(sources))
{
    auto add = [this, git_menu](void (GitCommands::*operation)(), const QKeySequence& keys = {}) {
        auto* action = new QAction(window_->widget());
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, operation);
        git_menu->addAction(action);
        return action;
    };
    git_menu->addSeparator();
    fetch_btn_ = add(&GitCommands::fetch);
    pull_btn_ = add(&GitCommands::pull);
    branches_btn_ = add(&GitCommands::show_branches);
    conflicts_btn_ = add(&GitCommands::show_conflicts);
    // Built by hand because go_to_conflict takes a direction, while the helper above connects only
    // operations without arguments.
    next_conflict_btn_ = new QAction(window_->widget());
    next_conflict_btn_->setShortcut(QKeySequence(QStringLiteral("Alt+F8")));
    connect(next_conflict_btn_, &QAction::triggered, this, [this] { go_to_conflict(true); });
    previous_conflict_btn_ = new QAction(window_->widget());
    previous_conflict_btn_->setShortcut(QKeySequence(QStringLiteral("Alt+Shift+F8")));
    connect(previous_conflict_btn_, &QAction::triggered, this, [this] { go_to_conflict(false); });
    git_menu->addAction(next_conflict_btn_);
    git_menu->addAction(previous_conflict_btn_);
    // Labelled as the menu opens, in the interface language of that moment.
    connect(git_menu, &QMenu::aboutToShow, this, &GitCommands::relabel);
    // Labelled once now as well, since the actions have no text until the menu first opens.
    relabel();
    // Every tab shows the conflict blocks a merge writes into its file.
    connect(window_->events(), &WindowEvents::tab_opened, this, [](EditorTab* tab) {
        // Asked for each tab as it opens, not in this constructor, because the first asking may
        // initialise libgit2.
        if (GIT_INSTALLED)
            new ConflictHighlight(tab);
    });
}

void GitCommands::relabel()
{
    tavri::label_actions(tavri::current_language(),
                         {{fetch_btn_, "git_fetch"}, {pull_btn_, "git_pull"}, {branches_btn_, "git_branches"},
                          {conflicts_btn_, "git_conflicts"}, {next_conflict_btn_, "git_next_conflict"},
                          {previous_conflict_btn_, "git_previous_conflict"}});
}

// Null when Git cannot be used, when no source was given, or when the source has no repository.
// Git is tested first, so the source is not called without it. The answer can change whenever the
// event loop turns, so it is not kept in a field.
git_repository* GitCommands::repository() const
{
    return GIT_INSTALLED && sources_.repository ? sources_.repository() : nullptr;
}

// Call it only when repository() is not null. The path is that of the Git directory, not of the
// working folder.
QString GitCommands::repository_path() const
{
    return QFile::decodeName(git_repository_path(repository()));
}

// Goes from identity to file states, dialog, unstaging and commit, and ends at the first step that
// fails or is declined.
void GitCommands::show_commit_dialog()
{
    git_repository* repo = repository();
    if (!repo)
        return;
    QString error;
    // A refusal with an empty error ends the command without a message; only a real error reaches
    // the status line.
    if (!ensure_identity(window_->widget(), repo, &error)) {
        if (!error.isEmpty())
            window_->show_status(error);
        return;
    }
    const QString root = work_folder_of(repo);
    const QStringList selected = sources_.selection ? sources_.selection() : QStringList();
    const QList<tavri::GitFileState> states = tavri::git_file_states(root, &error);
    if (!error.isEmpty()) {
        window_->show_status(error);
        return;
    }
    QList<CommitDialog::Entry> entries;
    for (const tavri::GitFileState& state : tavri::commit_candidates(states, root, selected))
        entries.append({state, true});
    QSettings store(QStringLiteral("Tavri"), QStringLiteral("Git"));
    const QStringList recent = store.value(QStringLiteral("CommitMessages")).toStringList();
    CommitDialog dialog(entries, recent, window_->widget());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.message().isEmpty())
        return;
    // Stored before the commit is tried, so the message is remembered even if the commit fails.
    store.setValue(QStringLiteral("CommitMessages"), CommitDialog::remembered(dialog.message(), recent));
    // Files that were staged but unchecked in the dialog are unstaged before the commit. If that
    // fails, nothing is committed.
    const tavri::GitResult unstaged = tavri::unstage_paths(repo, dialog.unchecked_staged());
    if (!unstaged.ok) {
        window_->show_status(unstaged.message);
        return;
    }
    QStringList paths;
    // The dialog gives paths relative to the working folder, while commit_paths is handed full
    // ones: "src/x.cpp" under "/home/a/p" becomes "/home/a/p/src/x.cpp".
    for (const QString& path : dialog.checked_paths())
        paths.append(root + QLatin1Char('/') + path);
    // Nothing checked commits nothing, rather than whatever is staged.
    if (paths.isEmpty()) {
        window_->show_status(QStringLiteral("Nothing to commit"));
        return;
    }
    window_->show_status(tavri::commit_paths(repo, paths, dialog.message()).message);
}

// Shows a merge's outcome and, after a conflict, offers to resolve it. `name` is what was merged,
// needed because accepting runs the merge again, this time into the working tree.
void GitCommands::settle_merge(const QString& name, const tavri::GitResult& result)
{
    window_->show_status(result.message);
    git_repository* repo = repository();
    // A conflict is recognised by the start of its message, not by a code, so this text must match
    // what the merge reports; any other outcome ends here.
    if (!repo || !result.message.startsWith(QLatin1String("Merge conflict in: ")))
        return;
    if (!ask_yes_no(window_->widget(), QStringLiteral("Merge"), ui_text("git_resolve_question").arg(result.message),
                    ui_text("git_conflicts"), ui_text("git_cancel")))
        return;
    window_->show_status(tavri::merge_into_working_tree(repo, name).message);
    // The dialog opens only if the merge is still unfinished after the second attempt.
    if (tavri::merge_in_progress(repo))
        show_conflicts();
}

// Both callers check that there is a repository first, as repository_path needs one. The path is
// copied into the worker's function, so the worker uses nothing of this object.
tavri::GitResult GitCommands::fetch_with_progress(const QString& title)
{
    // The worker opens its own handle from the path: a handle is not shared between threads.
    const QString path = repository_path();
    GitProgressDialog dialog(title, window_->widget());
    return dialog.run([path](const tavri::RemoteCallbacks& callbacks) { return tavri::fetch_from_remote(path, callbacks); });
}

void GitCommands::fetch()
{
    if (repository())
        window_->show_status(fetch_with_progress(ui_text("git_fetch")).message);
}

// Fetches, finds what to merge from, then merges. A failed fetch ends it before anything is
// merged.
void GitCommands::pull()
{
    if (!repository())
        return;
    const tavri::GitResult fetched = fetch_with_progress(ui_text("git_pull"));
    if (!fetched.ok) {
        window_->show_status(fetched.message);
        return;
    }
    // The project may have closed while the progress dialog turned the event loop.
    git_repository* repo = repository();
    if (!repo)
        return;
    QString error;
    const QString source = tavri::pull_source(repo, &error);
    // No source means there is nothing to merge from, and `error` holds the reason to show.
    if (source.isEmpty()) {
        window_->show_status(QStringLiteral("Pull failed: ") + error);
        return;
    }
    // Merging is local and quick: it stays on this thread, with Merge's safety.
    settle_merge(source, tavri::merge_branch(repo, source));
}

void GitCommands::show_branches()
{
    git_repository* repo = repository();
    if (!repo)
        return;
    QWidget* parent = window_->widget();
    BranchesDialog::Questions questions;
    // The dialog asks through these functions. They capture the parent widget by value and no
    // local variable.
    questions.confirm_discard = [parent](const QStringList& files) { return ask_to_discard(parent, files); };
    questions.confirm_unmerged = [parent](const QString& name) {
        return ask_yes_no(parent, ui_text("git_branches"), ui_text("git_unmerged_question").arg(name),
                          ui_text("delete_btn"), ui_text("git_cancel"));
    };
    questions.ask_name = [parent] { return ask_text(parent, QStringLiteral("Branch"), QStringLiteral("Branch")).trimmed(); };
    BranchesDialog dialog(repo, questions, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    // The dialog is captured by reference; the connection ends when the dialog is destroyed, so
    // the reference is not used after that.
    connect(&dialog, &BranchesDialog::switched, this, [this, &dialog] { window_->show_status(dialog.status()); });
    dialog.exec();
    // An empty status leaves the status line as it was.
    if (!dialog.status().isEmpty())
        window_->show_status(dialog.status());
}

void GitCommands::show_conflicts()
{
    git_repository* repo = repository();
    if (!repo)
        return;
    ConflictsDialog dialog(repo, work_folder_of(repo), window_->widget());
    dialog.setWindowModality(Qt::ApplicationModal);
    QStringList to_open;
    connect(&dialog, &ConflictsDialog::open_requested, &dialog, [&](const QStringList& paths) {
        // Opened once the dialog is closed, so the editor takes the keys.
        to_open = paths;
        // Ends exec() below. Closed in another way, the dialog leaves to_open empty and no tab is
        // added.
        dialog.accept();
    });
    dialog.exec();
    if (!dialog.status().isEmpty())
        window_->show_status(dialog.status());
    for (const QString& path : to_open)
        window_->add_tab(path);
}

// Works on the editor's current text, unsaved changes included, and finds the blocks anew at each
// call, so edits between two jumps are taken into account.
void GitCommands::go_to_conflict(bool forward)
{
    EditorTab* editor = window_->current_editor();
    if (!editor)
        return;
    const QList<tavri::ConflictBlock> blocks = tavri::conflict_blocks(editor->toPlainText());
    if (blocks.isEmpty()) {
        window_->show_status(QStringLiteral("No conflicts"));
        return;
    }
    const QTextCursor caret = editor->textCursor();
    const int line = caret.blockNumber();
    const tavri::ConflictBlock* target = nullptr;
    if (forward) {
        for (const tavri::ConflictBlock& block : blocks)
            if (block.start > line || (block.start == line && !caret.hasSelection())) {
                target = &block;
                break;
            }
        if (!target)
            target = &blocks.first();
    } else {
        for (auto it = blocks.crbegin(); it != blocks.crend() && !target; ++it)
            if (it->start < line)
                target = &*it;
        if (!target)
            target = &blocks.last();
    }
    // The whole block is selected, which shows it highlighted until the caret moves on.
    QTextCursor cursor(editor->document()->findBlockByNumber(target->end));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // Saved because the next setPosition moves caret and anchor together to the block's start.
    const int end = cursor.position();
    cursor.setPosition(editor->document()->findBlockByNumber(target->start).position());
    // The anchor stays at the start and the caret ends on the closing line, so the next jump
    // forward looks from there and reaches the following block.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->centerCursor();
    // `target` points into `blocks`, so the difference is its index: the second of three gives 1,
    // shown as "Conflict 2 of 3".
    window_->show_status(QStringLiteral("Conflict %1 of %2").arg(int(target - blocks.constData()) + 1).arg(blocks.size()));
}
