/*
 * Hands out the data object hung on a text block; a failed dynamic_cast turns a foreign kind into
 * null.
 */
#include "linedata.h"

namespace tavri {

LineData* LineData::find(const QTextBlock& block)
{
    return block.isValid() ? dynamic_cast<LineData*>(block.userData()) : nullptr;
}

// The block is a copy because setUserData() is not const.
LineData* LineData::of(QTextBlock block)
{
    if (!block.isValid())
        return nullptr;
    QTextBlockUserData* data = block.userData();
    if (!data) {
        auto* made = new LineData;
        block.setUserData(made);  // the document owns it from now on
        return made;
    }
    return dynamic_cast<LineData*>(data);
}

}  // namespace tavri
