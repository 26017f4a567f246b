// The window's paint buffer mapped in ahead of its first paint: the paint it then gets is the
// window's, whatever the order in which the mapping and the painting happen.
#include "paintbufferprefault.h"
#include "tavritest.h"

#include <QBackingStore>
#include <QScreen>
#include <QWidget>

class TestPaintBuffer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_first_paint_shows_the_window()
    {
        QColor shown;
        {
            QWidget window;
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, QColor(200, 30, 40));
            window.setPalette(palette);
            window.setAutoFillBackground(true);
            window.resize(320, 240);
            window.show();
            PaintBufferPrefault::start(&window);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The buffer the mapping was asked for is the one painted: not made anew.
            QCOMPARE(window.backingStore()->size(), window.size());
            QTRY_VERIFY(window.screen()->grabWindow(window.winId()).toImage().pixelColor(160, 120) == QColor(200, 30, 40));
            shown = window.screen()->grabWindow(window.winId()).toImage().pixelColor(10, 10);
        }
        // The window went with the mapping's helper, which it waited for.
        QCOMPARE(shown, QColor(200, 30, 40));
    }
};

TAVRI_TEST_MAIN(TestPaintBuffer)
#include "test_paintbuffer.moc"
