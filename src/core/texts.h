#pragma once
// The interface text table: one string per interface language for every key.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace tavri {

struct TextEntry {
    const char* key;
    std::array<QString, 5> strings;  // en, ru, de, ch, hi
};

const std::vector<TextEntry>& text_table();

// The five interface-language codes in table order.
const QStringList& language_codes();
// The code itself when it is one of the five; otherwise "en", so a bad stored value shows English.
QString effective_language(const QString& code);
// The string of `key` in `code` (English for an unknown code); empty for an unknown key.
QString text(const char* key, const QString& code);
// All five strings of `key`, in code order; empty for an unknown key.
QStringList text_all(const char* key);
// The string of `key` in the interface language stored in the settings store.
QString tr_key(const char* key);
// The interface language stored in the settings store, made effective.
QString current_language();
// The interface language stored in `settings_group` at this moment, made effective.
QString stored_language(QSettings& settings_group);

}  // namespace tavri
