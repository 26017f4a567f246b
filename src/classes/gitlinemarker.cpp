#include "gitlinemarker.h"

#include "editortab.h"
#include "linenumberarea.h"

#include <QApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

GitLineMarker::GitLineMarker(EditorTab* tab) : QObject(tab), tab_(tab)
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(DELAY_MS);
    connect(timer_, &QTimer::timeout, this, &GitLineMarker::compare);
    connect(tab_, &QPlainTextEdit::textChanged, this, &GitLineMarker::schedule);
    // A save may be a first save under a new name, or of a file just made: look again.
    connect(tab_, &EditorTab::saved, this, &GitLineMarker::refresh_base);
    // A reload fills the text anew; compare once it is whole.
    connect(tab_, &EditorTab::loaded, this, &GitLineMarker::refresh_base);
    QPointer<GitLineMarker> self(this);
    tab_->when_loaded([self] {
        if (self)
            self->refresh_base();
    });
}

void GitLineMarker::refresh_base()
{
    const quint64 generation = ++base_generation_;
    QPointer<GitLineMarker> self(this);
    QThreadPool::globalInstance()->start([self, generation, file = tab_->file, encoding = tab_->encoding()] {
        tavri::HeadText head = tavri::head_text(file, encoding);
        QMetaObject::invokeMethod(qApp, [self, generation, head = std::move(head)] {
            if (self)
                self->take_base(generation, head);
        }, Qt::QueuedConnection);
    });
}

void GitLineMarker::take_base(quint64 generation, const tavri::HeadText& head)
{
    if (generation != base_generation_)
        return;
    switch (head.kind) {
    case tavri::HeadText::Kind::Committed:
        base_ = head.text;
        break;
    case tavri::HeadText::Kind::NotCommitted:
        // Nothing of it is in the last commit: every line is new.
        base_ = QString();
        break;
    default:
        base_.reset();
    }
    compare();
}

void GitLineMarker::schedule()
{
    if (base_)
        timer_->start();
}

void GitLineMarker::compare()
{
    timer_->stop();
    const quint64 generation = ++compare_generation_;
    if (!base_) {
        take_marks(generation, {});
        return;
    }
    // The text of a tab still filling is not the file's yet; the loaded tab asks again.
    if (tab_->is_loading())
        return;
    QPointer<GitLineMarker> self(this);
    QThreadPool::globalInstance()->start([self, generation, base = *base_, text = tab_->document_text()] {
        tavri::LineMarks marks = tavri::line_marks(base, text);
        QMetaObject::invokeMethod(qApp, [self, generation, marks = std::move(marks)]() mutable {
            if (self)
                self->take_marks(generation, std::move(marks));
        }, Qt::QueuedConnection);
    });
}

void GitLineMarker::take_marks(quint64 generation, tavri::LineMarks marks)
{
    if (generation != compare_generation_)
        return;
    marks_ = std::move(marks);
    if (tab_->line_num)
        tab_->line_num->set_change_marks(marks_);
    Q_EMIT marks_changed();
}
