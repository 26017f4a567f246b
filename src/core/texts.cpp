/*
 * Looks up interface strings by key, in a language given by the caller or read afresh from the
 * settings store on each tr_key() call, with English standing in for a code not on the list.
 */
#include "texts.h"

#include "settings.h"

#include <cstring>

namespace tavri {

namespace {
const TextEntry* find_entry(const char* key)
{
    for (const TextEntry& entry : text_table())
        if (std::strcmp(entry.key, key) == 0)
            return &entry;
    return nullptr;
}
}  // namespace

const QStringList& language_codes()
{
    static const QStringList codes = {QStringLiteral("en"), QStringLiteral("ru"),
                                      QStringLiteral("de"), QStringLiteral("ch"),
                                      QStringLiteral("hi")};
    return codes;
}

QString effective_language(const QString& code)
{
    return language_codes().contains(code) ? code : QStringLiteral("en");
}

QString text(const char* key, const QString& code)
{
    const TextEntry* entry = find_entry(key);
    if (!entry)
        return {};
    // The index cannot be -1, because effective_language() returns only listed codes. The codes
    // must keep the order of the strings in TextEntry: "de" gives index 2, the third string.
    return entry->strings[language_codes().indexOf(effective_language(code))];
}

QStringList text_all(const char* key)
{
    const TextEntry* entry = find_entry(key);
    if (!entry)
        return {};
    return QStringList(entry->strings.begin(), entry->strings.end());
}

QString current_language()
{
    return stored_language(*open_group(QStringLiteral("Settings")));
}

QString stored_language(QSettings& settings_group)
{
    // Picks up changes another process has written to the store.
    settings_group.sync();
    return effective_language(settings_group.value(QStringLiteral("Language")).toString());
}

QString tr_key(const char* key)
{
    return text(key, current_language());
}

}  // namespace tavri
