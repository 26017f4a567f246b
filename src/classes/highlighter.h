#pragma once
// Highlights a document with the rules of one rule file.
#include <QStringList>
#include <QSyntaxHighlighter>

class Highlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    Highlighter(const QString& highlight_path, QTextDocument* parent = nullptr);

    // Words after which Return indents one more step.
    QStringList tab_words;
    // Words offered by the completer.
    QStringList complete_words;

protected:
    void highlightBlock(const QString& text) override;
};
