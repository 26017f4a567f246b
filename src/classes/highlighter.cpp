#include "highlighter.h"

Highlighter::Highlighter(const QString&, QTextDocument* parent) : QSyntaxHighlighter(parent) {}

void Highlighter::highlightBlock(const QString&) {}
