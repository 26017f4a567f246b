#pragma once
// File operations shared by every writer of user data.
#include <QByteArray>
#include <QString>

namespace tavri {

// Writes `data` to `path` through a temporary file and a rename, so the old file stays whole
// when anything fails. False (with a reason naming the path) on failure.
bool write_file_atomically(const QString& path, const QByteArray& data, QString* error = nullptr);

}  // namespace tavri
