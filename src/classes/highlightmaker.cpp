/*
 * Shows a rule file as editable rows and writes the rows back to it. The constructor reads and
 * decodes the file and turns its entries into row widgets; from then on the layout is the list of
 * rows, so adding, removing and saving all work on it. A failure to read or decode is kept in
 * load_error, which the dialog shows once and which bars Save while the file exists. Saving and
 * restoring the built-in rules both replace the file through an atomic write and report a failure
 * in a message box.
 */
#include "highlightmaker.h"

#include "defaults.h"
#include "fileops.h"
#include "settings.h"
#include "texts.h"
#include "warning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QScrollArea>
#include <QTimer>

namespace {

// The built-in rule file that `path` is, if it is one of the three the Default button restores.
QString restorable_default(const QString& path)
{
    // Cleaning makes spellings such as "conf/../conf/python.hl" and "conf/python.hl" equal before
    // the plain text comparison.
    const QString clean = QDir::cleanPath(path);
    for (const char* name : {"python.hl", "html.hl", "json.hl"})
        if (clean == tavri::rule_file_path(tavri::CONFIG_PATH(), QLatin1String(name)))
            return QLatin1String(name);
    return QString();
}

QString line_end()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

}  // namespace

HighlightMaker::HighlightMaker(const QString& path, const QString& title, QWidget* parent)
    : QDialog(parent), highlighter(path), file(path)
{
    setWindowTitle(title);
    setMinimumSize(300, 300);
    lang_s = tavri::open_group(QStringLiteral("Settings"));
    language_ = tavri::effective_language(lang_s->value(QStringLiteral("Language")).toString());

    grid = new QGridLayout(this);
    // The rows scroll: a rule file may hold thousands of entries, far more than a screen.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    rows_widget_ = new QWidget(scroll);
    layout_hl = new QVBoxLayout(rows_widget_);
    layout_hl->setAlignment(Qt::AlignTop);
    scroll->setWidget(rows_widget_);
    grid->addWidget(scroll, 0, 0, 1, 2);

    QString read_error;
    const std::optional<QByteArray> data = tavri::read_regular_file(path, tavri::MAX_OWN_FILE_SIZE, &read_error);
    if (!data) {
        load_error = QStringLiteral("Cannot read the rule file %1: %2").arg(path, read_error);
    } else {
        // The decoder is asked for errors after the text is assigned to a QString, because
        // decode() returns a lazy object and the conversion runs in that assignment. Rows are
        // still built from a text with errors, so the user sees them though Save refuses.
        QStringDecoder decoder(QStringDecoder::System);
        const QString text = decoder.decode(*data);
        if (decoder.hasError())
            load_error = QStringLiteral("The rule file %1 holds bytes that are not valid in the system's "
                                        "text encoding; it is not written over.").arg(path);
        rows_widget_->setUpdatesEnabled(false);
        for (const QString& entry : tavri::rule_file_entries(text))
            append_row(new HighlightMakerString(tavri::maker_row(entry), rows_widget_));
        rows_widget_->setUpdatesEnabled(true);
    }

    add_btn = new QPushButton(tavri::text("add_btn", language_), this);
    save_btn = new QPushButton(tavri::text("save_btn", language_), this);
    grid->addWidget(add_btn, 1, 0);
    grid->addWidget(save_btn, 1, 1);
    connect(add_btn, &QPushButton::clicked, this, &HighlightMaker::add_string);
    connect(save_btn, &QPushButton::clicked, this, &HighlightMaker::save_highlighter);
    if (!restorable_default(path).isEmpty()) {
        default_btn = new QPushButton(tavri::text("default_btn", language_), this);
        grid->addWidget(default_btn, 2, 0, 1, 2);
        connect(default_btn, &QPushButton::clicked, this, &HighlightMaker::default_highlighter);
    }
}

void HighlightMaker::append_row(HighlightMakerString* row)
{
    layout_hl->addWidget(row);
    // A removed row is gone for good: out of the layout at once, so Save no longer sees it.
    connect(row->remove_btn, &QPushButton::clicked, this, [this, row] {
        layout_hl->removeWidget(row);
        row->hide();
        // The click comes from a button inside the row, so deleting the row at once would destroy
        // the sender while its signal is still being delivered.
        row->deleteLater();
    });
}

void HighlightMaker::add_string()
{
    append_row(new HighlightMakerString(QString(), QStringLiteral("{}"), rows_widget_));
}

// Built anew from the layout on each call, so the rows come in the order seen on screen and
// removed ones are absent.
QList<HighlightMakerString*> HighlightMaker::strings() const
{
    QList<HighlightMakerString*> rows;
    for (int i = 0; i < layout_hl->count(); ++i)
        if (auto* row = qobject_cast<HighlightMakerString*>(layout_hl->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

// A load error for a file that does not exist does not stop the save, so a missing rule file can
// be created from the rows.
bool HighlightMaker::save_highlighter()
{
    // Rows made from a file that was not read whole would replace what it holds.
    if (!load_error.isEmpty() && QFileInfo::exists(highlighter)) {
        show_problem(load_error + QStringLiteral(" The file is unchanged."));
        return false;
    }
    QList<tavri::MakerRow> rows;
    for (const HighlightMakerString* row : strings())
        rows.append(row->row());
    QStringEncoder encoder(QStringEncoder::System);
    // This must be a QByteArray, not auto: encode() returns a lazy object, and hasError() knows of
    // a failure only once the conversion has run.
    const QByteArray data = encoder.encode(tavri::maker_file_text(rows, line_end()));
    if (encoder.hasError()) {
        show_problem(QStringLiteral("Cannot save %1: the rows hold characters that the system's text "
                                    "encoding cannot write. The file is unchanged.").arg(highlighter));
        return false;
    }
    QString error;
    if (!tavri::write_file_atomically(highlighter, data, &error)) {
        show_problem(error + QStringLiteral(". The file is unchanged."));
        return false;
    }
    return true;
}

// load_error is not consulted, since nothing of the old content is kept: a file that could not be
// decoded can be restored this way. After a failed write the dialog stays open.
void HighlightMaker::default_highlighter()
{
    const QString name = restorable_default(highlighter);
    if (name.isEmpty())
        return;
    QString error;
    if (!tavri::write_file_atomically(highlighter, tavri::default_rule_text(name).toLocal8Bit(), &error)) {
        show_problem(error + QStringLiteral(". The file is unchanged."));
        return;
    }
    accept();
}

void HighlightMaker::show_problem(const QString& message)
{
    WarningMessageBox box(this, TextKey{"warning_text"}, TextKey{"warning_text"});
    box.setText(message);
    box.wait();
}

void HighlightMaker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!load_error.isEmpty() && !load_error_shown_) {
        load_error_shown_ = true;
        // The zero timer shows the message from the event loop, after this event is done. The flag
        // is set first, so a second show cannot queue it again.
        QTimer::singleShot(0, this, [this] { show_problem(load_error); });
    }
}
