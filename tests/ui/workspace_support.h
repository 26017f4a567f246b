#pragma once
// Helpers of the workspace tests: a main window per test, files in a temporary folder, and an
// answerer that deals with every modal dialog while it lives.
#include "editortab.h"
#include "filechooser.h"
#include "idewindow.h"
#include "settings.h"
#include "tabwidget.h"
#include "tavritest.h"
#include "texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace workspace_test {

struct Prompt {
    QString title;
    QString text;
    QString class_name;
};

// Answers every modal dialog that opens while it lives, in order, with the labels given; a
// dialog beyond the given labels is closed with `fallback` (or rejected) so no test can hang.
class ModalAnswerer {
public:
    explicit ModalAnswerer(QStringList labels = {}, QString fallback = {})
        : labels_(std::move(labels)), fallback_(std::move(fallback))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    // Called with each dialog before it is answered; a handler that returns true has answered it.
    std::function<bool(QWidget*)> handler;
    QList<Prompt> prompts;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_)
            return;
        last_ = modal;
        prompts.append({modal->windowTitle(), qobject_cast<QMessageBox*>(modal) ? qobject_cast<QMessageBox*>(modal)->text()
                                                                               : QString(),
                        QString::fromLatin1(modal->metaObject()->className())});
        if (handler && handler(modal))
            return;
        const QString label = labels_.isEmpty() ? fallback_ : labels_.takeFirst();
        if (label.isEmpty() || !tavri::test::click_button(modal, label)) {
            if (auto dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

    QTimer timer_;
    QStringList labels_;
    QString fallback_;
    QPointer<QWidget> last_;
};

using tavri::test::en;

// A main window for one test, with a folder of files beside it.
class Fixture {
public:
    Fixture()
    {
        window = std::make_unique<IdeWindow>();
        window->settings->setValue(QStringLiteral("Autosave"), 0);
        window->settings->setValue(QStringLiteral("Language"), QStringLiteral("en"));
    }
    ~Fixture()
    {
        FileChooser::set_function({});
        for (const QPointer<EditorTab>& editor : window->detached_editors)
            delete editor.data();
        window.reset();
        tavri::open_group(QStringLiteral("History"))->clear();
    }

    QString file(const QString& name, const QByteArray& content = "text\n") const
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        tavri::test::write_file(path, content);
        return path;
    }
    EditorTab* tab(int index) const { return qobject_cast<EditorTab*>(window->editor_tabs->widget(index)); }
    int count() const { return window->editor_tabs->count(); }

    QTemporaryDir dir;
    std::unique_ptr<IdeWindow> window;
};

}  // namespace workspace_test
