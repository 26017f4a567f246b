#pragma once
// Shared test helpers: a temporary home for every test program, and answering modal dialogs.
#include "functions.h"
#include "texts.h"

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace tavri::test {

// Points HOME and XDG_CONFIG_HOME into a fresh temporary folder; made before the application.
class TemporaryHome {
public:
    TemporaryHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Calls `answer` with the next modal widget as soon as one is active (polling the event loop).
void answer_next_modal(std::function<void(QWidget*)> answer, int timeout_ms = 10000);
// Clicks the push button of `dialog` whose text is `label`; false when there is none.
bool click_button(QWidget* dialog, const QString& label);
// Writes `data` to `path`, creating folders; fails the test when it cannot.
void write_file(const QString& path, const QByteArray& data);
QByteArray read_file(const QString& path);
// The English text of `key` in the interface text table.
inline QString en(const char* key)
{
    return tavri::text(key, QStringLiteral("en"));
}

}  // namespace tavri::test

// main() for a test class: temporary home, an application object, the resource folder of the build.
#define TAVRI_TEST_MAIN(TestClass)                                      \
    int main(int argc, char** argv)                                     \
    {                                                                   \
        tavri::test::TemporaryHome home;                                \
        QApplication app(argc, argv);                                   \
        tavri::set_resource_folder(QStringLiteral(TAVRI_BIN_DIR));      \
        TestClass test_object;                                          \
        return QTest::qExec(&test_object, argc, argv);                  \
    }
