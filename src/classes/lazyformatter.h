#pragma once
// Formats the lines of one document lazily, with formats that a callback computes per line.
//
// Lines are independent (no state passes from one line to the next), so a line is formatted
// when an editor showing the document is about to paint it, and again at once when its text
// changes. QSyntaxHighlighter's own attachment formats the whole document in one go when
// attached and visits every line again when detached, which freezes the editor for files of a
// million lines; this formatter is attached instead of it and writes the formats into the
// lines' layouts itself. Which lines are formatted is marked in each line's LineData.
//
// A line longer than tavri::LONG_LINE_LIMIT is left without formats: matching every rule along
// megabytes of one line would freeze the editor at each paint and each key press.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextLayout>
#include <functional>

class QPlainTextEdit;
class QTextBlock;
class QTextDocument;
class QTimer;

class LazyFormatter : public QObject {
    Q_OBJECT

public:
    // Gives the formats of one line's text; sets `cut` when it left part of the line without
    // formats because its rules took too long.
    using LineFormats = std::function<QList<QTextLayout::FormatRange>(const QString& line, bool* cut)>;

    explicit LazyFormatter(LineFormats line_formats, QObject* parent = nullptr);
    ~LazyFormatter() override;

    // Formats `document` from now on (nullptr detaches). The plain-text editors that own the
    // document format the lines they show; a document without such an editor is formatted line
    // by line while the program is idle.
    void attach(QTextDocument* document);
    // Stops formatting and clears the formats this formatter gave.
    void detach();
    QTextDocument* attached_document() const;

    // Formats every line again, each when it is next shown.
    void reformat_all();
    // Formats `block` now.
    void format_line(const QTextBlock& block);
    // Formats `block` now unless it is already formatted.
    void ensure_formatted(const QTextBlock& block);
    bool is_formatted(const QTextBlock& block) const;
    // Formats the lines that the editors of the document show now.
    void format_visible();

    // How many times a line has been formatted (skipped long lines included); measurements read it.
    qint64 lines_formatted() const { return lines_formatted_; }
    // Sends long_line_skipped unless it has been sent; for lines left without formats elsewhere
    // (QSyntaxHighlighter's own machinery, when the highlighter is attached through it).
    void report_long_line(int line_number);
    // Sends slow_rule unless it has been sent.
    void report_slow_rule(int line_number);

Q_SIGNALS:
    // The first line left without formats because of its length (1 for the first line). Sent
    // once in the formatter's life, however many long lines follow.
    void long_line_skipped(int line_number);
    // The first line whose rules took too long, so part of it has no formats; sent once in the
    // formatter's life.
    void slow_rule(int line_number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch_view(QPlainTextEdit* view);
    void format_block(QTextBlock block);
    void format_view(QPlainTextEdit* view);
    void contents_change(int from, int removed, int added);
    void idle_step();

    LineFormats line_formats_;
    QPointer<QTextDocument> document_;
    // The editors that show the document, with their viewports (which an editor being
    // destroyed deletes before itself).
    struct View {
        QPointer<QPlainTextEdit> editor;
        QPointer<QWidget> viewport;
    };
    QList<View> views_;
    // The pass that lines formatted since the last change that invalidated all lines carry.
    int pass_ = 0;
    qint64 lines_formatted_ = 0;
    bool long_line_reported_ = false;
    bool slow_rule_reported_ = false;
    // Without an editor: where the idle pass goes on.
    QTimer* idle_timer_ = nullptr;
    int idle_position_ = 0;
};
