#pragma once
// The editor of one open file.
#include <QCompleter>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTimer>
#include <memory>
#include <optional>

class Highlighter;
class LineNumberArea;

class EditorTab : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit EditorTab(const QString& file, QWidget* parent = nullptr);
    ~EditorTab() override;

    bool save();

    QString file;
    QString path;
    QString filename;
    QString saved_text;
    QString language;
    std::optional<QString> start_command;
    std::optional<QString> debug_command;
    Highlighter* highlighter = nullptr;
    QCompleter* completer = nullptr;
    QTimer* autosave_timer = nullptr;
    std::unique_ptr<QSettings> pr_settings;
};
