#pragma once
// The About dialog: the icon, the name, the version with the product's links, the licence and
// the toolkit. Its texts are fixed English; they do not follow the interface language.
#include <QDialog>
#include <QImage>
#include <QUrl>

class QLabel;
class QPushButton;

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent);

    QLabel* icon = nullptr;
    QLabel* name = nullptr;
    QLabel* links = nullptr;
    QPushButton* license_btn = nullptr;
    QLabel* toolkit = nullptr;

    // The largest image of a file that holds several (an icon); null when none can be read.
    static QImage largest_image(const QString& path);
    // The rich text of the links label.
    static QString links_text();
    // The address "Read license" opens: the resource folder's LICENSE as a file: URL.
    static QUrl license_url();

private:
    bool picture_drawn_ = false;

protected:
    // The picture is drawn when the dialog is first shown: a start need not decode it.
    void showEvent(QShowEvent* event) override;
};
