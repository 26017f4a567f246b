/*
 * Supplies the configuration paths, the lists of languages and encodings, and the default
 * highlighting rules. Paths build on each other, from the home folder to the configuration folder
 * to the items in it. The shared values are function-local statics: each is made on its first
 * call, kept until exit and handed out by reference. This also lets one value use another without
 * depending on the order in which source files are initialised.
 */
#include "defaults.h"
#include "paths.h"

#include <QDir>

namespace tavri {

const QString& USER()
{
    // The home folder is read once; a change to it while the program runs has no effect on this
    // path or on those built from it.
    static const QString user = to_slashes(QDir::homePath());
    return user;
}

const QString& CONFIG_PATH()
{
    static const QString path = join_path(USER(), QStringLiteral(".Tavri"));
    return path;
}

QString config_item(const QString& name)
{
    return join_path(CONFIG_PATH(), name);
}

// Takes the configuration folder as an argument instead of calling CONFIG_PATH(), so the same
// layout can be applied to another folder.
QString rule_folder(const QString& config)
{
    return join_path(config, QStringLiteral("highlights"));
}

QString rule_file_path(const QString& config, const QString& name)
{
    return join_path(rule_folder(config), name);
}

const QList<QPair<QString, QString>>& LANGUAGES()
{
    static const QList<QPair<QString, QString>> languages = {
        {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("Русский"), QStringLiteral("ru")},
        {QStringLiteral("Deutsch"), QStringLiteral("de")},
        {QStringLiteral("中国人"), QStringLiteral("ch")},
        {QStringLiteral("हिंदी"), QStringLiteral("hi")},
    };
    return languages;
}

const QStringList& ENCODINGS()
{
    // The names are sorted as text, not by number, which is why "cp1258" comes before "cp273" and
    // "iso8859-16" before "iso8859-2".
    static const QStringList encodings = {
        "ascii", "big5", "big5hkscs", "cp037", "cp1006", "cp1026", "cp1125", "cp1140", "cp1250",
        "cp1251", "cp1252", "cp1253", "cp1254", "cp1255", "cp1256", "cp1257", "cp1258", "cp273",
        "cp424", "cp437", "cp500", "cp720", "cp737", "cp775", "cp850", "cp852", "cp855", "cp856",
        "cp857", "cp858", "cp860", "cp861", "cp862", "cp863", "cp864", "cp865", "cp866", "cp869",
        "cp874", "cp875", "cp932", "cp949", "cp950", "euc_jis_2004", "euc_jisx0213", "euc_jp",
        "euc_kr", "gb18030", "gb2312", "gbk", "hz", "iso2022_jp", "iso2022_jp_1", "iso2022_jp_2",
        "iso2022_jp_2004", "iso2022_jp_3", "iso2022_jp_ext", "iso2022_kr", "iso8859-1",
        "iso8859-10", "iso8859-11", "iso8859-13", "iso8859-14", "iso8859-15", "iso8859-16",
        "iso8859-2", "iso8859-3", "iso8859-4", "iso8859-5", "iso8859-6", "iso8859-7", "iso8859-8",
        "iso8859-9", "johab", "koi8-r", "koi8-t", "koi8-u", "kz1048", "mac-cyrillic", "mac-greek",
        "mac-iceland", "mac-latin2", "mac-roman", "mac-turkish", "ptcp154", "shift_jis",
        "shift_jis_2004", "shift_jisx0213", "utf-16", "utf-16-be", "utf-16-le", "utf-32",
        "utf-32-be", "utf-32-le", "utf-7", "utf-8", "utf-8-sig",
    };
    return encodings;
}

// Each name here needs its own branch in default_rule_text(); a name added only to this list would
// get an empty text.
const QStringList& DEFAULT_RULE_FILES()
{
    static const QStringList files = {QStringLiteral("python.hl"), QStringLiteral("html.hl"),
                                      QStringLiteral("json.hl"), QStringLiteral("php.hl")};
    return files;
}

// Compares the bare file name exactly, with case: "Python.hl" or a name with a folder in front
// gives an empty string.
QString default_rule_text(const QString& file_name)
{
    if (file_name == QLatin1String("python.hl"))
        return DEFAULT_RULES_PYTHON;
    if (file_name == QLatin1String("html.hl"))
        return DEFAULT_RULES_HTML;
    if (file_name == QLatin1String("json.hl"))
        return DEFAULT_RULES_JSON;
    if (file_name == QLatin1String("php.hl"))
        return DEFAULT_RULES_PHP;
    return {};
}

}  // namespace tavri
