#pragma once
// Labelling actions from the interface text table.
#include <QAction>
#include <QString>
#include <initializer_list>
#include <utility>

namespace tavri {

using ActionLabels = std::initializer_list<std::pair<QAction*, const char*>>;

// Gives each action the string of its key in the interface language `code`.
void label_actions(const QString& code, ActionLabels labels);

}  // namespace tavri
