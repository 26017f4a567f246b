/*
 * Checks which of Qt's catalogue names belongs to an interface language code, then switches the
 * language of a live window and reads the label of a standard Cancel button after each switch. The
 * name check needs no catalogue files. The button check does, so it first looks for the German and
 * Russian ones on disk and is skipped where either is absent.
 */
#include "idewindow.h"
#include "qttranslation.h"
#include "settings.h"
#include "tavritest.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>

// Qt's own buttons and dialogs follow the interface language, switched while the program runs.
class TestQtTranslation : public QObject {
    Q_OBJECT

    static bool catalogue_present(const QString& code)
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // The mapped name comes without its suffix: "de" gives qtbase_de, looked for as
        // qtbase_de.qm.
        return QFileInfo::exists(folder + u'/' + tavri::qt_catalogue_name(code) + QStringLiteral(".qm"));
    }

private Q_SLOTS:
    void catalogue_names_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("English is Qt's own") << "en" << "";
        QTest::newRow("Russian") << "ru" << "qtbase_ru";
        QTest::newRow("German") << "de" << "qtbase_de";
        // The program's code "ch" shares nothing with Qt's zh_CN, so the name cannot be made by
        // joining the code to a prefix. An empty name stands for no catalogue.
        QTest::newRow("Chinese") << "ch" << "qtbase_zh_CN";
        QTest::newRow("Hindi has none") << "hi" << "";
        QTest::newRow("unknown") << "xx" << "";
    }
    void catalogue_names()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(tavri::qt_catalogue_name(code), name);
    }

    void standard_buttons_follow_the_language()
    {
        if (!catalogue_present("de") || !catalogue_present("ru"))
            QSKIP("Qt's translation catalogues are missing: install the Debian package qt6-translations-l10n");
        // Cleared before the window is built, so a language stored earlier cannot decide the first
        // label.
        tavri::open_group("Settings")->clear();
        IdeWindow window;
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("Cancel"));

        // A box already shown follows when the event loop turns, as the language change is posted.
        window.select_language("de");
        QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("Abbrechen"));
        QDialogButtonBox later(QDialogButtonBox::Cancel);
        // Read once, without waiting: a box made after the switch has the new label from the
        // start.
        QCOMPARE(later.button(QDialogButtonBox::Cancel)->text(), QString("Abbrechen"));

        window.select_language("ru");
        QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("Отмена"));
        // Hindi has no catalogue: Qt's English comes back rather than the last language's.
        window.select_language("hi");
        QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("Cancel"));
        window.select_language("en");
        QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("Cancel"));
    }
};

TAVRI_TEST_MAIN(TestQtTranslation)
#include "test_qttranslation.moc"
