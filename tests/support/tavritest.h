#pragma once
// Test helpers without widgets: a temporary home for every test program, files, texts. Modal
// dialogs are answered with ModalScript (modalscript.h, for tests with widgets).
#include "functions.h"
#include "texts.h"

#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#ifdef TAVRI_TEST_WIDGETS
#include <QApplication>
#endif

namespace tavri::test {

// Points HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME into a fresh temporary folder; made before the application.
class TemporaryHome {
public:
    TemporaryHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Writes `data` to `path`, creating folders; fails the test when it cannot.
void write_file(const QString& path, const QByteArray& data);
// The folder `name` inside `base`, made with its parents when missing.
QString make_folder(const QString& base, const QString& name);
QByteArray read_file(const QString& path);
// The English text of `key` in the interface text table.
inline QString en(const char* key)
{
    return tavri::text(key, QStringLiteral("en"));
}

}  // namespace tavri::test

// The application object of a test program: with widgets only where the tests use them.
#ifdef TAVRI_TEST_WIDGETS
using TavriTestApplication = QApplication;
#else
using TavriTestApplication = QGuiApplication;
#endif

#ifdef TAVRI_TEST_WIDGETS
namespace tavri::test {
// A small file's text is in once its tab is made, however loaded the machine: every test program
// with widgets starts so.
void small_files_load_at_once();
}  // namespace tavri::test
#define TAVRI_TEST_WIDGET_SETUP() tavri::test::small_files_load_at_once()
#else
#define TAVRI_TEST_WIDGET_SETUP() (void)0
#endif

// main() for a test class: temporary home, an application object, the resource folder of the build.
#define TAVRI_TEST_MAIN(TestClass)                                      \
    int main(int argc, char** argv)                                     \
    {                                                                   \
        tavri::test::TemporaryHome home;                                \
        TavriTestApplication app(argc, argv);                           \
        tavri::set_resource_folder(QStringLiteral(TAVRI_BIN_DIR));      \
        TAVRI_TEST_WIDGET_SETUP();                                      \
        TestClass test_object;                                          \
        return QTest::qExec(&test_object, argc, argv);                  \
    }
