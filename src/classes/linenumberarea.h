#pragma once
// The line-number gutter at the left edge of an editor tab; its editor does the painting.
#include "gitlinediff.h"

#include <QWidget>

class EditorTab;

class LineNumberArea : public QWidget {
    Q_OBJECT

public:
    explicit LineNumberArea(EditorTab* editor);

    QSize sizeHint() const override;

    EditorTab* editor;

    // Marks of lines changed against the last commit, one per line of the text, drawn as a
    // narrow strip at the gutter's left edge, where the numbers never reach.
    void set_change_marks(tavri::LineMarks marks);
    const tavri::LineMarks& change_marks() const { return change_marks_; }
    static constexpr int CHANGE_STRIP_WIDTH = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paint_change_marks(QPaintEvent* event);
    tavri::LineMarks change_marks_;
};
