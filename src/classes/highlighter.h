#pragma once
// Highlights a document with the rules of one rule file.
//
// The rules are applied to a line by highlightBlock, QSyntaxHighlighter's own callback, and by
// the highlighter's LazyFormatter, which formats only the lines that are shown or changed.
// Attach through formatter() (the constructor's document is attached that way): attaching
// through QSyntaxHighlighter::setDocument gives the same formats but formats the whole document
// at once, which freezes the editor for files of a million lines. The base class's document()
// is therefore empty while the formatter does the work; formatter()->attached_document() is
// the document being formatted.
#include "rulefile.h"

#include <QList>
#include <QStringList>
#include <QSyntaxHighlighter>

class LazyFormatter;

class Highlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // Reads the rule file at `highlight_path` once; attaches `parent` to the formatter when one
    // is given.
    Highlighter(const QString& highlight_path, QTextDocument* parent = nullptr);
    ~Highlighter() override;

    // The lazy formatting of the document, owned by this highlighter.
    LazyFormatter* formatter() const { return formatter_; }
    // How many times a line has been formatted, by the formatter or by highlightBlock;
    // measurements read it.
    qint64 blocks_highlighted() const;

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

private:
    LazyFormatter* formatter_ = nullptr;
    qint64 blocks_from_base_ = 0;
};
