#pragma once
// Follows one editor tab's text and marks its lines added, changed and removed against the last
// commit, in the tab's gutter. The committed text is read and each comparison made on a worker
// thread, a moment after the last key, so typing never waits for them.
#include "gitlinediff.h"

#include <QObject>
#include <QString>
#include <optional>

class EditorTab;
class QTimer;

class GitLineMarker : public QObject {
    Q_OBJECT

public:
    // A child of `tab`; starts once the tab's text is in.
    explicit GitLineMarker(EditorTab* tab);

    // The pause after the last change before the text is compared again.
    static constexpr int DELAY_MS = 50;

    // Reads the committed text again (a commit, a branch switch or a save may have changed what
    // there is to compare with), then compares.
    void refresh_base();
    // The marks last handed to the gutter.
    const tavri::LineMarks& marks() const { return marks_; }

Q_SIGNALS:
    // New marks are in the gutter.
    void marks_changed();

private:
    void schedule();
    void compare();
    void take_base(quint64 generation, const tavri::HeadText& head);
    void take_marks(quint64 generation, tavri::LineMarks marks);

    EditorTab* tab_;
    QTimer* timer_;
    // What the text is compared with; nothing while there is nothing to compare with.
    std::optional<QString> base_;
    tavri::LineMarks marks_;
    // Counts every request; an answer to an older one is dropped.
    quint64 base_generation_ = 0;
    quint64 compare_generation_ = 0;
};
