#pragma once
// A window of its own showing a unified diff, read-only, its lines coloured by kind (file
// headers, hunk headers, added, removed). Escape closes it.
#include "gitlinediff.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCharFormat>
#include <QWidget>
#include <functional>

class EditorTab;

class DiffWindow : public QWidget {
    Q_OBJECT

public:
    // Shows `diff` under the title "Changes: " and `name`; an empty diff says there are none.
    DiffWindow(const QString& name, const QString& diff, QWidget* parent);

    // The text shown (the diff, or the note that nothing changed).
    QPlainTextEdit* view = nullptr;
    // The kind of each line of the text shown.
    const QVector<tavri::DiffLineKind>& line_kinds() const { return kinds_; }
    static QTextCharFormat format_for(tavri::DiffLineKind kind);

    // The changes of `paths` (files or folders) in the repository around `work_folder`, worked
    // out on a worker thread, then shown in a new window parented to `parent`. A failure goes to
    // `report` instead. `name` titles the window.
    static void show_paths(QWidget* parent, const QString& name, const QString& work_folder, const QStringList& paths,
                           const std::function<void(const QString&)>& report);
    // The changes of `tab`'s file: of its text as it is when not yet saved, of the file otherwise.
    static void show_tab(QWidget* parent, EditorTab* tab, const std::function<void(const QString&)>& report);

private:
    QVector<tavri::DiffLineKind> kinds_;
};
