// Start-up starts the interpreter on a worker thread while the application and the window are
// built. The extensions still load and run on the window's thread, in their order, during the
// window's construction, and the time limit still interrupts them there, a blocking call included.
// Python starts once per process: this file holds the one start that goes that way.
#include "defaults.h"
#include "extensionclock.h"
#include "extensionhost.h"
#include "extensionloader.h"
#include "idewindow.h"
#include "tavritest.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTabWidget>

using tavri::test::read_file;
using tavri::test::write_file;

class TestPythonStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extensions_load_and_run_on_the_window_thread()
    {
        const QString user = tavri::config_item("extensions");
        const QString home = QDir::homePath();
        // Each file notes the thread it ran on, at its import and in main, in the order they ran.
        const QByteArray note = "import threading, os\n"
                                "def note(what):\n"
                                "    with open(os.path.join(os.path.expanduser('~'), 'ran.txt'), 'a') as f:\n"
                                "        f.write('%s %d\\n' % (what, threading.get_ident()))\n";
        write_file(user + "/first.py", note + "note('load first')\n"
                                              "def main(ide):\n"
                                              "    note('main first')\n"
                                              "    ide.add_page('First')\n");
        write_file(user + "/sleeper.py", "import time\ntime.sleep(3600)\ndef main(ide):\n    pass\n");
        write_file(user + "/spinner.py", note + "def main(ide):\n"
                                                "    note('main spinner')\n"
                                                "    while True:\n"
                                                "        pass\n");
        // Compiled ahead on the worker, then changed before the window loads it: the file as it is
        // now runs. A syntax error is still reported at loading, with its place.
        write_file(user + "/changed.py", "def main(ide):\n    ide.add_page('Before')\n");
        write_file(user + "/broken.py", "def main(ide):\n    pass\n)\n");
        tavri::ext::set_time_limit_ms(500);

        QElapsedTimer clock;
        clock.start();
        auto load = tavri::ext::load_extensions_at_start({});
        // Nothing of the extensions has run yet: that waits for the window.
        QVERIFY(!tavri::ext::python_started());
        QVERIFY(!QFileInfo::exists(home + "/ran.txt"));
        tavri::ext::await_background_start();
        QVERIFY(!QFileInfo::exists(home + "/ran.txt"));
        // Same size, another text: only the time of the change tells them apart.
        write_file(user + "/changed.py", "def main(ide):\n    ide.add_page('After!')\n");
        QFile changed(user + "/changed.py");
        QVERIFY(changed.open(QIODevice::ReadWrite)
                && changed.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        changed.close();

        IdeWindow window(ExtensionHost::start_extensions);
        QVERIFY(tavri::ext::python_started());
        QVERIFY2(tavri::ext::python_error().isEmpty(), qPrintable(tavri::ext::python_error()));
        // The sleep at import and the loop in main were each cut at the limit.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QStringList failures;
        for (const tavri::ext::Extension& extension : tavri::ext::mains())
            if (extension.name == "sleeper")
                failures << extension.failure;
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains("TimeLimitExceeded"), qPrintable(failures.first()));
        for (const tavri::ext::Extension& extension : tavri::ext::mains())
            if (extension.name == "broken")
                QVERIFY2(extension.failure.startsWith("SyntaxError") && extension.failure.contains("broken.py, line 3"),
                         qPrintable(extension.failure));

        // Loaded and run on one thread, the window's, loads before mains, the built-in pages too.
        const QList<QByteArray> lines = read_file(home + "/ran.txt").trimmed().split('\n');
        QStringList order;
        QSet<QByteArray> threads;
        for (const QByteArray& line : lines) {
            order << QString::fromUtf8(line.left(line.lastIndexOf(' ')));
            threads.insert(line.mid(line.lastIndexOf(' ') + 1));
        }
        QCOMPARE(threads.size(), 1);
        QVERIFY2(order.indexOf("load first") < order.indexOf("main first"), qPrintable(order.join(", ")));
        QVERIFY(order.contains("main spinner"));
        QStringList titles;
        for (int i = 0; i < window.extension_panel()->count(); ++i)
            titles << window.extension_panel()->tabText(i);
        QVERIFY2(titles.contains("First"), qPrintable(titles.join(", ")));
        QVERIFY2(titles.contains("After!") && !titles.contains("Before"), qPrintable(titles.join(", ")));
        QVERIFY2(titles.size() >= 2, qPrintable(titles.join(", ")));
    }
};

TAVRI_TEST_MAIN(TestPythonStart)
#include "test_python_start.moc"
