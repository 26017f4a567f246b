#pragma once
// The language registry: an ordered map from language name to language record,
// stored whole in languages.json.
#include "jsontext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavri {

struct LanguageRecord {
    QString highlight;
    QStringList file_formats;
    QString start_command;
    QString debug_command;
    // Members a record read from the file holds beyond the four keys; written back after them.
    Json extra = Json::object();

    bool operator==(const LanguageRecord& other) const = default;
};

struct LanguageEntry {
    QString name;
    LanguageRecord record;
};

struct RegistryLoadReport {
    bool file_usable = true;  // false: the file was left alone and the built-ins are used
    int rewrites = 0;         // how often the file was written
    QStringList problems;     // messages for the user, each naming the file
};

class LanguageRegistry {
public:
    // The four built-in records, Python, Html, JSON and PHP, for the configuration folder `config`.
    static QList<LanguageEntry> builtin_entries(const QString& config);

    // Fills the registry from `path` and appends the missing built-ins, rewriting once per
    // record added; writes the built-ins when the file is missing.
    RegistryLoadReport load(const QString& path, const QString& config);
    // Writes the whole registry atomically; false (with a reason) when it could not.
    bool write(const QString& path, QString* error = nullptr) const;
    QByteArray to_json_text() const;

    const QList<LanguageEntry>& entries() const { return entries_; }
    QStringList names() const;
    bool contains(const QString& name) const;
    const LanguageRecord* find(const QString& name) const;
    // Replaces the record of `name`, or appends it at the end.
    void set(const QString& name, const LanguageRecord& record);
    void remove(const QString& name);
    void clear() { entries_.clear(); }
    void reset_to_builtins(const QString& config);

    // The entry whose file_formats holds the extension of `path` (file_extension: exact case), the
    // last match in registry order winning, as if every match were applied in turn.
    const LanguageEntry* lookup_by_file(const QString& path) const;

    // Set by a load that refused the file: its records are not in memory, so the next writer
    // keeps that file aside before writing over it.
    bool file_refused = false;

private:
    QList<LanguageEntry> entries_;
};

// The one registry of the running program.
LanguageRegistry& language_list();

// Parses a record; nothing when a key is missing or has the wrong type.
std::optional<LanguageRecord> record_from_json(const Json& value);
Json record_to_json(const LanguageRecord& record);

}  // namespace tavri
