#include "tavritest.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <memory>

namespace tavri::test {

TemporaryHome::TemporaryHome()
{
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/.config")).toUtf8());
    // Windows made by tests check for updates at a closed loopback port, never on the internet.
    if (qEnvironmentVariableIsEmpty("TAVRI_UPDATE_URL"))
        qputenv("TAVRI_UPDATE_URL", "https://127.0.0.1:1");
}

void answer_next_modal(std::function<void(QWidget*)> answer, int timeout_ms)
{
    auto timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, elapsed, timeout_ms] {
        QWidget* modal = QApplication::activeModalWidget();
        *elapsed += 10;
        if (modal || *elapsed > timeout_ms) {
            timer->stop();
            timer->deleteLater();
            if (modal)
                answer(modal);
        }
    });
    timer->start();
}

bool click_button(QWidget* dialog, const QString& label)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == label) {
            button->click();
            return true;
        }
    }
    return false;
}

void write_file(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(data);
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace tavri::test
