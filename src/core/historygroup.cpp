#include "historygroup.h"

#include <QSettings>

namespace tavri {

HistoryGroup::HistoryGroup(QSettings& group) : group_(group) {}

void HistoryGroup::read()
{
    read_ = true;
    for (const QString& key : group_.childKeys()) {
        const QString path = group_.value(key).toString();
        path_of_key_.insert(key, path);
        keys_of_path_.insert(path, key);
    }
}

void HistoryGroup::record(const QString& path)
{
    if (!read_)
        read();
    // Every key of the path goes, also the extra ones of a group edited by hand.
    for (const QString& key : keys_of_path_.values(path)) {
        group_.remove(key);
        path_of_key_.remove(key);
    }
    keys_of_path_.remove(path);
    // The number of keys left may name a key still in use: its path is written over.
    const QString key = QString::number(path_of_key_.size());
    if (const auto taken = path_of_key_.constFind(key); taken != path_of_key_.constEnd())
        keys_of_path_.remove(taken.value(), key);
    group_.setValue(key, path);
    path_of_key_.insert(key, path);
    keys_of_path_.insert(path, key);
}

}  // namespace tavri
