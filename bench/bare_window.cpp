// The yardstick of start-up: a bare Qt window, a main window holding one plain text editor, shown
// as the program's window is and measured the same way (see startmark.h). It links Qt alone.
#include "startmark.h"

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setCentralWidget(new QPlainTextEdit(&window));
    window.resize(1000, 700);
    window.show();
    tavri::mark_start_when_idle(&window);
    return app.exec();
}
