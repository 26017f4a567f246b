/*
 * Adds a submenu of font scales to the window menu, for presentation. Each choice is worked out
 * from the stored font, not the one shown, so choices do not build up.
 */
#include "texteditfullscreen.h"

#include "editortab.h"
#include "settings.h"
#include "texts.h"

TextEditFullscreenMenu::TextEditFullscreenMenu(EditorTab* editor) : TextEditWindowMenu(editor)
{
    addSeparator();
    coef = addMenu(QString());
    coef_group = new QActionGroup(coef);
    coef_group->setExclusive(true);
    for (int percent : {100, 125, 150, 175, 200, 250, 300}) {
        QAction* item = coef->addAction(QStringLiteral("%1%").arg(percent));
        item->setCheckable(true);
        item->setData(percent);
        item->setChecked(percent == 200);  // matches the doubling on entering presentation
        coef_group->addAction(item);
    }
    // This signal comes from a user's choice, not from setChecked(), so the initial mark changes
    // no font.
    connect(coef_group, &QActionGroup::triggered, this, &TextEditFullscreenMenu::coef_triggered);
}

void TextEditFullscreenMenu::relabel()
{
    const QString code = language();
    coef->setTitle(tavri::text("font_sz_menu", code));
    TextEditWindowMenu::relabel();
    // Set after the base class's labels, so that this text is the one that stays.
    exit->setText(tavri::text("exit_presentation_btn", code));
}

void TextEditFullscreenMenu::coef_triggered(QAction* action)
{
    lang_s->sync();
    auto font = tavri::read_font(*lang_s, QStringLiteral("Font"));
    // pointSize() is -1 for a font sized in pixels, which cannot be scaled this way.
    if (!font || font->pointSize() <= 0)
        return;
    // Multiplied first, as this is integer arithmetic: 11 * 125 / 100 gives 13, while 125 / 100
    // alone would give 1.
    font->setPointSize(font->pointSize() * action->data().toInt() / 100);
    p->setFont(*font);
}
