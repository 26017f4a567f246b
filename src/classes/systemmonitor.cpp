/*
 * Shows three progress bars fed by one timer. The constructor fixes the memory bars' maximum from
 * the machine's total, takes a first reading and starts the timer, which calls monitor() each
 * second until the window closes.
 */
#include "systemmonitor.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {

// In the format, %p is the percentage and %v the value: 2000 of a maximum of 8000 reads "25% -
// 2000 MB".
QProgressBar* make_bar(QWidget* parent, const QString& format, int maximum)
{
    auto bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("monitor"));
    bar->setFormat(format);
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(true);
    return bar;
}

}  // namespace

SystemMonitor::SystemMonitor(QWidget* parent) : QDialog(parent)
{
    ide_process = tavri::own_process_id();
    const auto memory = tavri::read_memory();
    const int total_mb = memory ? int(bytes_to_mb(double(memory->total))) : 0;

    setWindowTitle(QStringLiteral("Tavri System monitor"));
    setMinimumSize(300, 200);
    processor = make_bar(this, QStringLiteral("CPU usage: %p%"), 100);
    ram = make_bar(this, QStringLiteral("Memory usage: %p% - %v MB"), total_mb);
    ide = make_bar(this, QStringLiteral("Tavri memory usage: %p% - %v MB"), total_mb);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(processor);
    layout->addWidget(ram);
    layout->addWidget(ide);

    // Fills the bars at once instead of a second later.
    monitor();
    timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &SystemMonitor::monitor);
    timer->start();
}

void SystemMonitor::monitor()
{
    processor->setValue(int(cpu_.sample()));
    // A failed reading leaves the bar at its last value.
    if (const auto memory = tavri::read_memory())
        ram->setValue(int(bytes_to_mb(double(memory->used))));
    if (const auto resident = tavri::resident_memory(ide_process))
        ide->setValue(int(bytes_to_mb(double(*resident))));
}

void SystemMonitor::closeEvent(QCloseEvent* event)
{
    // Closing only hides a dialog by default, so the timer would go on.
    timer->stop();
    QDialog::closeEvent(event);
}
