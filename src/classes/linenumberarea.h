#pragma once
// The line-number gutter at the left edge of an editor tab; its editor does the painting.
#include <QWidget>

class EditorTab;

class LineNumberArea : public QWidget {
    Q_OBJECT

public:
    explicit LineNumberArea(EditorTab* editor);

    QSize sizeHint() const override;

    EditorTab* editor;

protected:
    void paintEvent(QPaintEvent* event) override;
};
