/*
 * Keeps at most one Qt translation catalogue installed for the interface language. A language code
 * is mapped to a catalogue name, and an empty name means that Qt's built-in English texts are
 * used.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace tavri {

QString qt_catalogue_name(const QString& code)
{
    // Qt ships no Hindi catalogue; English is Qt's own language.
    if (code == QLatin1String("ru") || code == QLatin1String("de"))
        return QStringLiteral("qtbase_") + code;
    if (code == QLatin1String("ch"))
        return QStringLiteral("qtbase_zh_CN");
    return {};
}

bool load_qt_translation(const QString& code)
{
    static QPointer<QTranslator> installed;
    // The old catalogue goes first, whatever follows: switching from "de" to English ends here
    // with true, and a failed load also leaves Qt's texts in English.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QString name = qt_catalogue_name(code);
    if (name.isEmpty())
        return true;
    auto translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace tavri
