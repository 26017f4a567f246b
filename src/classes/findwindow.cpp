#include "findwindow.h"

#include "editortab.h"
#include "lineedit.h"
#include "linepieces.h"
#include "settings.h"
#include "texts.h"

#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// An entry shows at most this many characters of its line: laying out a line of megabytes to
// measure and draw its entry kept the window busy for seconds. The entry's text stays whole.
constexpr int SHOWN_CHARACTERS = 1000;

class ShortEntries : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->text.size() <= SHOWN_CHARACTERS)
            return;
        qsizetype shown = SHOWN_CHARACTERS;
        if (option->text.at(shown - 1).isHighSurrogate())
            --shown;
        option->text.truncate(shown);
        option->text += QChar(0x2026);
    }
};

}  // namespace

FindWindow::FindWindow(EditorTab* tab) : QDialog(tab), parent(tab)
{
    setModal(true);
    setMinimumSize(400, 150);
    setWindowTitle(tavri::text("find_btn", tavri::stored_language(*tab->pr_settings)));
    find_line = new QLineEdit(this);
    new LineEditMenu(find_line);
    list = new QListWidget(this);
    list->setItemDelegate(new ShortEntries(list));
    counter = new QLabel(QStringLiteral("Total results: 0"), this);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(find_line);
    layout->addWidget(list);
    layout->addWidget(counter);
    connect(find_line, &QLineEdit::textChanged, this, &FindWindow::search);
    connect(list, &QListWidget::itemClicked, this, &FindWindow::go_to_line);
    // Opened while the file is still coming in: the list follows the whole text once it is there.
    connect(tab, &EditorTab::loaded, this, &FindWindow::search);
}

void FindWindow::search()
{
    list->clear();
    const QString query = find_line->text().toLower();
    if (!query.isEmpty()) {
        const QStringList lines = tavri::document_text(*parent->document()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].toLower().contains(query))
                list->addItem(QStringLiteral("Line %1: \"%2\"").arg(QString::number(i), lines[i]));
    }
    counter->setText(QStringLiteral("Total results: %1").arg(list->count()));
}

void FindWindow::go_to_line(QListWidgetItem* item)
{
    // "Line " is five characters; the number ends at the first ":" after it.
    const QString entry = item->text();
    const qsizetype colon = entry.indexOf(QLatin1Char(':'), 5);
    bool ok = false;
    const int line = entry.mid(5, colon - 5).toInt(&ok);
    if (!ok)
        return;
    const QTextBlock block = tavri::line_block(*parent->document(), line);
    QTextCursor cursor = parent->textCursor();
    cursor.setPosition(block.position());
    parent->setTextCursor(cursor);
    parent->ensureCursorVisible();
}
