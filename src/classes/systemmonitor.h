#pragma once
// A small window with three bars: processor load of the machine, its used memory and the memory
// the program itself holds, refreshed once a second until it is closed.
#include "sysmetrics.h"

#include <QDialog>
#include <QProgressBar>
#include <QTimer>

class SystemMonitor : public QDialog {
    Q_OBJECT

public:
    explicit SystemMonitor(QWidget* parent = nullptr);

    // Takes one reading and sets the three bars.
    void monitor();
    static qint64 bytes_to_mb(double a) { return tavri::bytes_to_mb(a); }

    qint64 ide_process = 0;  // the program's own process id
    QProgressBar* processor = nullptr;
    QProgressBar* ram = nullptr;
    QProgressBar* ide = nullptr;
    QTimer* timer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    tavri::CpuSampler cpu_;
};
