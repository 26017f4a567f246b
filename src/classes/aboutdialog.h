#pragma once
// The About dialog: icon, name and version, and the licence.
#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent);
};
