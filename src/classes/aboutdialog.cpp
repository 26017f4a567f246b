/*
 * Fills a modal dialog from fixed strings and from the addresses and resource paths that the tavri
 * helpers return. The constructor lays out the widgets from top to bottom and leaves the icon
 * label blank; showEvent fills it later. The static functions use no member of the dialog, so its
 * texts, picture and licence address can be had without creating one.
 */
#include "aboutdialog.h"

#include "defaults.h"
#include "functions.h"
#include "iconfile.h"
#include "weblinks.h"

#include <QDesktopServices>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString link(const QUrl& url, const QString& label)
{
    // The address is percent-encoded, then HTML-escaped, so a "&" in it becomes "&amp;" and a
    // quote cannot end the href attribute. Both strings go into one arg() call, which fills the
    // places in a single pass: a "%20" in the address is not taken for a place of its own.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label.toHtmlEscaped());
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Tavri v") + tavri::VERSION);
    setMinimumSize(250, 200);
    auto layout = new QVBoxLayout(this);

    icon = new QLabel(this);
    // Its place, so the dialog's size does not change when the picture comes (showEvent).
    icon->setMinimumSize(128, 128);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    name = new QLabel(QStringLiteral("Tavri"), this);
    name->setFont(QFont(QStringLiteral("Arial"), 18));
    layout->addWidget(name, 0, Qt::AlignHCenter);

    links = new QLabel(links_text(), this);
    links->setTextFormat(Qt::RichText);
    links->setOpenExternalLinks(true);
    links->setTextInteractionFlags(Qt::TextBrowserInteraction);
    layout->addWidget(links);

    license_btn = new QPushButton(QStringLiteral("Read license"), this);
    connect(license_btn, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(license_url()); });
    layout->addWidget(license_btn);

    toolkit = new QLabel(QStringLiteral("This program powered by Qt"), this);
    layout->addWidget(toolkit);
}

void AboutDialog::showEvent(QShowEvent* event)
{
    if (!picture_drawn_) {
        // Set before the file is read, so an icon that cannot be read is not tried again at each
        // show; the label then stays blank.
        picture_drawn_ = true;
        const QImage picture = largest_image(tavri::resource_path(QStringLiteral("Tavri.ico")));
        if (!picture.isNull())
            icon->setPixmap(QPixmap::fromImage(picture.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    QDialog::showEvent(event);
}

QImage AboutDialog::largest_image(const QString& path)
{
    return tavri::largest_icon_image(path);
}

QString AboutDialog::links_text()
{
    const QUrl site = tavri::web_site();
    // The empty strings become blank lines once the list is joined with line breaks.
    const QStringList lines = {
        QStringLiteral("Version: ") + tavri::VERSION,
        QString(),
        link(site, site.toString()),
        link(tavri::repository_page(), QStringLiteral("GitHub")) + QLatin1Char(' ')
            + link(tavri::chat_page(), QStringLiteral("Telegram")) + QLatin1Char(' ')
            + link(tavri::donation_page(), QStringLiteral("Boosty")),
        QString(),
        QStringLiteral("Made by the Tavri developers"),
        QStringLiteral("with thanks to everyone who sends feedback"),
        QString(),
    };
    return lines.join(QStringLiteral("<br>"));
}

QUrl AboutDialog::license_url()
{
    // fromLocalFile gives "file:///" and the path, and escapes what a path may hold ("#", "?").
    return QUrl::fromLocalFile(tavri::resource_path(QStringLiteral("LICENSE")));
}
