#pragma once
// Answers the modal widgets that open while an operation runs, in the order given. Any modal
// beyond the script is recorded and closed, so an unexpected dialog fails a test instead of
// blocking it.
#include "tavritest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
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

    // An answer that clicks the button labelled `label`; fails the test when there is none.
    static Answer click(const QString& label)
    {
        return [label](QWidget* modal) { QVERIFY2(tavri::test::click_button(modal, label), qPrintable(label)); };
    }

    // Runs `operation` while `answers` reply to its dialogs in order. Fails the test when a
    // dialog beyond them came, or (with `all_needed`) when an answer was left over. Gives what
    // was seen.
    static QStringList run(const std::function<void()>& operation, QList<Answer> answers = {}, bool all_needed = true)
    {
        ModalScript script(std::move(answers));
        operation();
        [&] {
            if (all_needed)
                QVERIFY2(script.all_answered(), qPrintable(script.seen.join(QLatin1Char(';'))));
            QCOMPARE(script.unexpected, 0);
        }();
        return script.seen;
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
            // Never the button that acts: Escape's button, one that rejects, or "Later" on a
            // restart prompt; the first button only when there is no other.
            QAbstractButton* button = box->escapeButton() ? box->escapeButton() : rejecting_button(box);
            if (!button)
                button = box->button(QMessageBox::Ignore);
            (button ? button : box->buttons().first())->click();
        }
        else if (auto dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    static QAbstractButton* rejecting_button(QMessageBox* box)
    {
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::RejectRole)
                return button;
        return nullptr;
    }

    QList<Answer> answers_;
    QTimer timer_;
};
