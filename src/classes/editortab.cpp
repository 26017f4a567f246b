#include "editortab.h"

#include "settings.h"

#include "highlighter.h"

#include <QFile>

EditorTab::EditorTab(const QString& file_path, QWidget* parent) : QPlainTextEdit(parent)
{
    file = QString(file_path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    path = file.left(file.lastIndexOf(QLatin1Char('/')));
    filename = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    pr_settings = tavri::open_group(QStringLiteral("Settings"));
    QFile source(file);
    if (source.open(QIODevice::ReadOnly))
        setPlainText(QString::fromUtf8(source.readAll()));
    saved_text = toPlainText();
    autosave_timer = new QTimer(this);
    autosave_timer->setSingleShot(true);
    connect(autosave_timer, &QTimer::timeout, this, &EditorTab::save);
}

EditorTab::~EditorTab() = default;

bool EditorTab::save()
{
    QFile target(file);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    target.write(toPlainText().toUtf8());
    saved_text = toPlainText();
    return true;
}

void EditorTab::set_highlighter(Highlighter* new_highlighter)
{
    highlighter = new_highlighter;
}

void EditorTab::highlight_current_line() {}
