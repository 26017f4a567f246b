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

    // Saves in the encoding of the moment; false (with a message shown) when it could not.
    bool save();
    // Attaches `highlighter` (owned by the tab from then on) and its completer.
    void set_highlighter(Highlighter* highlighter);
    void highlight_current_line();

    // Non-empty when the file could not be read at all (vanished, access denied, unknown
    // encoding): the tab must not be shown.
    QString load_error;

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
