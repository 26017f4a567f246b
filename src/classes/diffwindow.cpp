/*
 * Works out a diff on a pool thread and shows it in a read-only window of its own. Both entry
 * points gather what the work needs on the calling thread, then pass it as a closure to one
 * helper, which queues the result back to the application object's thread, where either a window
 * is made or the error is reported. In the window, a list with one kind per line drives the
 * colouring, so it has to be filled before the text is set.
 */
#include "diffwindow.h"

#include "editortab.h"
#include "gitcolors.h"
#include "paths.h"
#include "settings.h"
#include "texts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QSyntaxHighlighter>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// Colours each line by the kind found for it when the text was set.
class DiffColours : public QSyntaxHighlighter {
public:
    DiffColours(QTextDocument* document, const QVector<tavri::DiffLineKind>& kinds)
        : QSyntaxHighlighter(document), kinds_(kinds)
    {
    }

protected:
    void highlightBlock(const QString& text) override
    {
        const int line = currentBlock().blockNumber();
        // A block past the end of the kinds keeps the default format instead of reading out of
        // range.
        if (line < kinds_.size())
            setFormat(0, int(text.size()), DiffWindow::format_for(kinds_[line]));
    }

private:
    const QVector<tavri::DiffLineKind>& kinds_;
};

// Runs `work` on a worker thread and shows its diff in a new window, or reports its failure,
// while `parent` still exists.
void show_when_done(QWidget* parent, const QString& name, std::function<tavri::UnifiedDiff()> work,
                    const std::function<void(const QString&)>& report)
{
    // Turns null if the parent is destroyed during the work; the result is then dropped, with no
    // window and no report.
    QPointer<QWidget> owner(parent);
    QThreadPool::globalInstance()->start([owner, name, work = std::move(work), report] {
        tavri::UnifiedDiff diff = work();
        // Widgets may only be made on the GUI thread, so the worker posts the result to the
        // application object's event loop.
        QMetaObject::invokeMethod(qApp, [owner, name, report, diff = std::move(diff)] {
            if (!owner)
                return;
            if (!diff.ok) {
                report(diff.error);
                return;
            }
            auto window = new DiffWindow(name, diff.text, owner);
            window->show();
            window->activateWindow();
        }, Qt::QueuedConnection);
    });
}

}  // namespace

DiffWindow::DiffWindow(const QString& name, const QString& diff, QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Closing frees the window; the code that opens it keeps no pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tavri::tr_key("changes_title") + QStringLiteral(": ") + name);
    view = new QPlainTextEdit(this);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Kinds first: the colouring reads them as the text goes in.
    const QString shown = diff.isEmpty() ? tavri::tr_key("no_changes_text") : diff;
    // An empty diff is shown as a one-line note, so it gets exactly one kind, which sets it in
    // italics.
    kinds_ = diff.isEmpty() ? QVector<tavri::DiffLineKind>{tavri::DiffLineKind::Note} : tavri::diff_line_kinds(diff);
    new DiffColours(view->document(), kinds_);
    // The last line break of a diff would show as one more empty line.
    view->setPlainText(shown.endsWith(u'\n') ? shown.chopped(1) : shown);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    auto close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close_key, &QShortcut::activated, this, &QWidget::close);
    resize(900, 600);
    view->setFocus();
}

QTextCharFormat DiffWindow::format_for(tavri::DiffLineKind kind)
{
    QTextCharFormat format;
    switch (kind) {
    case tavri::DiffLineKind::File:
        format.setFontWeight(QFont::Bold);
        break;
    case tavri::DiffLineKind::Hunk:
        format.setForeground(tavri::git_colors::hunk());
        break;
    case tavri::DiffLineKind::Added:
        format.setForeground(tavri::git_colors::added());
        break;
    case tavri::DiffLineKind::Removed:
        format.setForeground(tavri::git_colors::removed());
        break;
    case tavri::DiffLineKind::Note:
        format.setFontItalic(true);
        break;
    case tavri::DiffLineKind::Context:
        break;
    }
    return format;
}

void DiffWindow::show_paths(QWidget* parent, const QString& name, const QString& work_folder, const QStringList& paths,
                            const std::function<void(const QString&)>& report)
{
    // Read here, before the work starts, so the worker gets a copy of the string and touches no
    // settings object.
    const QString encoding = tavri::read_text(*tavri::open_group(QStringLiteral("Settings")), QStringLiteral("Encoding"));
    show_when_done(parent, name, [work_folder, paths, encoding] {
        return tavri::diff_against_head(work_folder, paths, encoding);
    }, report);
}

void DiffWindow::show_tab(QWidget* parent, EditorTab* tab, const std::function<void(const QString&)>& report)
{
    const QString file = tab->file;
    const QString encoding = tab->encoding();
    // The text is copied out before the worker starts, so the worker never reads the live document
    // while it is being edited. A tab still loading or with an autosave pending does not count as
    // unsaved, so its file on disk is compared.
    if (tab->is_unsaved()) {
        show_when_done(parent, tab->filename, [file, text = tab->document_text(), encoding] {
            return tavri::diff_text_against_head(file, text, encoding);
        }, report);
        return;
    }
    show_when_done(parent, tab->filename, [file, encoding] {
        return tavri::diff_against_head(tavri::folder_of(file), {file}, encoding);
    }, report);
}
