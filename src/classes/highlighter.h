#pragma once
// Highlights a document with the rules of one rule file.
//
// Lines are independent (no state passes from one line to the next), so lines are formatted
// lazily: a line is formatted when an editor showing the document is about to paint it, and
// again at once when its text changes. QSyntaxHighlighter's own attachment formats the whole
// document in one go when attached and visits every line again when detached, which freezes the
// editor for files of a million lines; attach through Highlighter::setDocument (or the
// constructor) to get the lazy behaviour. highlightBlock still serves QSyntaxHighlighter's
// machinery with the same results, should it ever be attached through the base class.
#include "rulefile.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextBlock>

class QPlainTextEdit;
class QTimer;

class Highlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // Reads the rule file at `highlight_path` once; attaches to `parent` when one is given.
    Highlighter(const QString& highlight_path, QTextDocument* parent = nullptr);
    ~Highlighter() override;

    // Attaches to `document` (nullptr detaches, clearing the formats this highlighter gave).
    // The plain-text editors that own the document format the lines they show; a document
    // without such an editor is formatted line by line while the program is idle.
    void setDocument(QTextDocument* document);
    QTextDocument* document() const;
    // Formats every line again, each when it is next shown.
    void rehighlight();
    // Formats `block` now.
    void rehighlightBlock(const QTextBlock& block);
    // Formats `block` now unless it is already formatted.
    void ensure_highlighted(const QTextBlock& block);
    bool is_highlighted(const QTextBlock& block) const;
    // Formats the lines that the editors of the document show now.
    void highlight_visible();
    // How many times a line has been formatted; measurements read it.
    qint64 blocks_highlighted() const { return blocks_highlighted_; }

    // Path of the rule file this highlighter was built from.
    QString path;
    // One rule per distinct expression, in the order of first occurrence.
    QList<tavri::Rule> mapping;
    // Words after which Return indents one more step.
    QStringList tab_words;
    // Words offered by the completer.
    QStringList complete_words;
    // One message per entry of the rule file that was skipped, or for a file that could not be
    // read; each names the file and the entry.
    QStringList problems;

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void detach();
    void watch_view(QPlainTextEdit* view);
    void format_block(QTextBlock block);
    void highlight_view(QPlainTextEdit* view);
    void contents_change(int from, int removed, int added);
    void invalidate_all();
    void idle_step();

    QPointer<QTextDocument> document_;
    // The editors that show the document, with their viewports (which an editor being
    // destroyed deletes before itself).
    struct View {
        QPointer<QPlainTextEdit> editor;
        QPointer<QWidget> viewport;
    };
    QList<View> views_;
    // Block state of the lines formatted since the last change that invalidated all lines.
    int generation_ = 0;
    qint64 blocks_highlighted_ = 0;
    // Without an editor: where the idle pass goes on.
    QTimer* idle_timer_ = nullptr;
    int idle_position_ = 0;
};
