#pragma once
// The "History" group of the settings store: decimal keys "0", "1", … each holding one opened
// file's path; a path opened again loses its old keys, and its new key is the number of keys
// left. The group is read once and then kept in step, so recording an opening costs the same
// however many paths the group holds.
#include <QHash>
#include <QMultiHash>
#include <QString>

class QSettings;

namespace tavri {

class HistoryGroup {
public:
    // `group` is the settings store opened on the group; it must outlive this.
    explicit HistoryGroup(QSettings& group);

    void record(const QString& path);

private:
    void read();

    QSettings& group_;
    bool read_ = false;
    QHash<QString, QString> path_of_key_;
    QMultiHash<QString, QString> keys_of_path_;
};

}  // namespace tavri
