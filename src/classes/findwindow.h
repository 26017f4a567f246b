#pragma once
// Lists every line of one editor tab that contains the typed text, ignoring case; clicking an
// entry puts the tab's caret at the start of that line.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

class EditorTab;

class FindWindow : public QDialog {
    Q_OBJECT

public:
    explicit FindWindow(EditorTab* tab);

    // Rebuilds the list from the query.
    void search();
    // Moves the tab's caret to the line of `item`.
    void go_to_line(QListWidgetItem* item);

    EditorTab* parent = nullptr;
    QLineEdit* find_line = nullptr;
    QListWidget* list = nullptr;
    QLabel* counter = nullptr;
};
