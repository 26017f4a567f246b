#pragma once
// The extension list dialog: one checkable item per extension and an import button.
#include <QDialog>
#include <QListWidget>
#include <QPushButton>

class ExtensionsSettings : public QDialog {
    Q_OBJECT

public:
    explicit ExtensionsSettings(QWidget* parent);

    // Copies a chosen ".py" file into the user's extension folder, then asks for a restart.
    void import_ext();

    QListWidget* list = nullptr;
    QPushButton* import_btn = nullptr;
};
