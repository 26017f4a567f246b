#pragma once
// Helpers of the workspace tests: a main window per test and files in a temporary folder.
// Dialogs are answered with ModalScript.
#include "editortab.h"
#include "filechooser.h"
#include "mnemonics.h"
#include "idewindow.h"
#include "modalscript.h"
#include "settings.h"
#include "tabwidget.h"
#include "tavritest.h"
#include "texts.h"

#include <QPointer>
#include <QTemporaryDir>

namespace workspace_test {

using tavri::test::en;
constexpr auto click = &ModalScript::click;

// A main window for one test, with a folder of files beside it.
class Fixture {
public:
    Fixture()
    {
        // Written before the window reads its settings: a language left by the test before is gone.
        {
            const auto settings = tavri::open_group(QStringLiteral("Settings"));
            settings->setValue(QStringLiteral("Autosave"), 0);
            settings->setValue(QStringLiteral("Language"), QStringLiteral("en"));
            settings->sync();
        }
        window = std::make_unique<IdeWindow>();
    }
    ~Fixture()
    {
        FileChooser::set_function({});
        for (const QPointer<EditorTab>& editor : window->detached_editors())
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
    EditorTab* tab(int index) const { return qobject_cast<EditorTab*>(window->tabs()->widget(index)); }
    int count() const { return window->tabs()->count(); }

    QTemporaryDir dir;
    std::unique_ptr<IdeWindow> window;
};

}  // namespace workspace_test
