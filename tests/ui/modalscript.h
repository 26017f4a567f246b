#pragma once
// Answers the modal widgets that open while an operation runs, in the order given. Any modal
// beyond the script is recorded and closed, so an unexpected dialog fails a test instead of
// blocking it.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>

class ModalScript {
public:
    using Answer = std::function<void(QWidget*)>;

    explicit ModalScript(QList<Answer> answers = {}) : answers_(std::move(answers))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    // "Class|title|text" of every modal seen, in order.
    QStringList seen;
    int unexpected = 0;
    bool all_answered() const { return answers_.isEmpty(); }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        QString text;
        if (auto box = qobject_cast<QMessageBox*>(modal))
            text = box->text();
        seen.append(QStringLiteral("%1|%2|%3").arg(QString::fromLatin1(modal->metaObject()->className()),
                                                  modal->windowTitle(), text));
        if (!answers_.isEmpty()) {
            answers_.takeFirst()(modal);
            return;
        }
        ++unexpected;
        if (auto box = qobject_cast<QMessageBox*>(modal); box && !box->buttons().isEmpty()) {
            // Never the button that acts: Escape's button, or "Later" on a restart prompt.
            QAbstractButton* button = box->escapeButton() ? box->escapeButton() : box->button(QMessageBox::Ignore);
            (button ? button : box->buttons().first())->click();
        }
        else if (auto dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QList<Answer> answers_;
    QTimer timer_;
};
