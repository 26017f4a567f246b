#include "labels.h"

#include "texts.h"

namespace tavri {

void label_actions(const QString& code, ActionLabels labels)
{
    for (const auto& [action, key] : labels)
        action->setText(text(key, code));
}

}  // namespace tavri
