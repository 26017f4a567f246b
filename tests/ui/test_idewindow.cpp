/*
 * Checks the main window by what is in the settings store when it is built and by what it leaves
 * there. A case usually fills some groups of the store, builds a window, reads its widgets and
 * then looks at the store again. Each case starts with an empty store, three known styles and no
 * application style sheet, as all of these outlive a window. The settings dialog is built at the
 * first call of settings_dialog(), so a case about its absence has to check that before it calls
 * the accessor or a helper that uses it.
 */
#include "defaults.h"
#include "extensionssettings.h"
#include "idewindow.h"
#include "languageregistry.h"
#include "mnemonics.h"
#include "settings.h"
#include "settingsdialog.h"
#include "startup.h"
#include "tabwidget.h"
#include "tavritest.h"
#include "texts.h"

#include "libgit2.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>

// An extension page that offers select_language.
class LanguagePage : public QWidget {
    Q_OBJECT

public:
    // The line edit becomes a child of the page and is deleted with it; the test keeps its own
    // pointer for reading and must not delete it.
    explicit LanguagePage(QLineEdit* record) : record_(record) { record->setParent(this); }
    // Q_INVOKABLE lets the method be called by name through the meta-object, so a caller needs no
    // knowledge of this class.
    Q_INVOKABLE void select_language(const QString& code) { record_->setText(code); }

private:
    QLineEdit* record_;
};

class TestIdeWindow : public QObject {
    Q_OBJECT

    static void clear_store()
    {
        // A group that is left out here would carry values from one case into the next and hide
        // whether defaults are written.
        for (const char* group : {"Settings", "Options", "History", "Extensions", "Last"})
            tavri::open_group(group)->clear();
    }

    // Labels pass through plain_label, so the expected titles can be written without mnemonic
    // marks.
    static QStringList menu_titles(IdeWindow& window)
    {
        QStringList titles;
        for (QAction* action : window.menuBar()->actions())
            titles.append(tavri::plain_label(action->text()));
        return titles;
    }

    // Builds the settings dialog if it is not there yet. The buttons come in the order in which
    // they were created, which is the order the checks rely on.
    static QStringList radio_texts(IdeWindow& window)
    {
        QStringList texts;
        for (auto button : window.settings_dialog()->style_select_group->findChildren<QRadioButton*>())
            texts.append(button->text());
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        tavri::language_list().load(tavri::config_item("languages.json"), tavri::CONFIG_PATH());
        tavri::prepare_config_folder(tavri::CONFIG_PATH());
    }
    void init()
    {
        clear_store();
        // The styles and the application's style sheet are global, so both are set anew; a case
        // that needs other styles replaces the list before it builds its window.
        tavri::style() = {{"Light", "QWidget {}"}, {"System", ""}, {"Dark", "QMenu {}"}};
        qApp->setStyleSheet(QString());
    }

    // What the user does not see at start waits for its first use: libgit2 is not initialised
    // and the settings dialog not built. The first case, so that no case before it has used Git
    // in this process.
    void start_leaves_git_and_settings_for_later()
    {
        IdeWindow window;
        // git_libgit2_init returns how many initialisations are in force, this one included. A
        // result of 1 thus proves that the window made none, and the shutdown at once gives this
        // one back.
        const int users = git_libgit2_init();
        git_libgit2_shutdown();
        QCOMPARE(users, 1);
        QVERIFY(!window.findChild<SettingsDialog*>());
    }

    // An empty store: the window opens with its built-in sizes and texts, and writes the defaults
    // for Settings and Options.
    void first_start()
    {
        IdeWindow window;
        QCOMPARE(window.windowTitle(), QString("Tavri"));
        QCOMPARE(window.size(), QSize(1000, 700));
        QCOMPARE(window.minimumSize(), QSize(300, 200));
        QVERIFY(window.isVisible());
        QVERIFY(qAbs(window.controls().splitter->sizes().first() - 215) <= 2);  // handle widths round it
        QVERIFY(window.extension_panel()->isHidden());
        QVERIFY(!window.controls().edit_menu->isEnabled());
        QCOMPARE(window.controls().exit_code->text(), QString("-"));
        QCOMPARE(window.controls().position_code->text(), QString());
        QCOMPARE(window.controls().selection_code->text(), QString());
        QCOMPARE(menu_titles(window), QStringList({"File", "Edit", "View", "Settings", "Project", "Git", "About"}));
        QCOMPARE(window.controls().new_btn->text(), QString("New"));
        QCOMPARE(window.controls().settings_proj_btn->text(), QString("Settings"));
        QCOMPARE(window.tabs()->empty_widget->text(), QString("Open"));

        const auto settings = tavri::open_group(QStringLiteral("Settings"));
        QSettings& s = *settings;
        // Read through a fresh settings object, so these are the values stored and not just those
        // shown.
        QCOMPARE(tavri::read_int(s, "Autorun"), std::optional<int>(0));
        QCOMPARE(tavri::read_int(s, "Autosave"), std::optional<int>(0));
        QCOMPARE(tavri::read_int(s, "Recent"), std::optional<int>(1));
        QCOMPARE(tavri::read_int(s, "Completer"), std::optional<int>(1));
        QCOMPARE(tavri::read_int(s, "Tab size"), std::optional<int>(4));
        QCOMPARE(s.value("Language").toString(), QString("en"));
        QCOMPARE(s.value("Style").toString(), QString("System"));
        QCOMPARE(s.value("Encoding").toString(), QString("utf-8"));
        QVERIFY(tavri::read_font(s, "Font").has_value());
        const auto options = tavri::open_group(QStringLiteral("Options"));
        QSettings& o = *options;
        // The three widths add up to 1000, the width of the window.
        QCOMPARE(tavri::read_int_list(o, "Splitter"), std::optional<QList<int>>(QList<int>{215, 775, 10}));
        QCOMPARE(o.value("Folder").toString(), tavri::USER());
        // A word takes the place of a rectangle until there is a geometry to keep; the window then
        // has its default size.
        QCOMPARE(o.value("Geometry").toString(), QString("Not init"));
        // System comes first although init() lists it second; the others keep their order.
        QCOMPARE(radio_texts(window), QStringList({"System", "Light", "Dark"}));
        QVERIFY(window.settings_dialog()->style_select_group->findChildren<QRadioButton*>().first()->isChecked());
    }

    void tool_bar_layout()
    {
        IdeWindow window;
        QCOMPARE(window.controls().start_btn->shortcut(), QKeySequence("F5"));
        QCOMPARE(window.controls().debug_btn->shortcut(), QKeySequence("Shift+F5"));
        QCOMPARE(window.controls().exit_code->objectName(), QString("exit_code"));
        // The three labels share one object name, so one style sheet selector reaches them all. A
        // search by that name cannot tell them apart, so use the controls' own fields.
        QCOMPARE(window.controls().position_code->objectName(), QString("exit_code"));
        QCOMPARE(window.controls().selection_code->objectName(), QString("exit_code"));
        QVERIFY(window.controls().tool_bar->findChild<QWidget*>("empty"));
        QVERIFY(!window.controls().tool_bar->isMovable());
        QCOMPARE(window.toolBarArea(window.controls().tool_bar), Qt::BottomToolBarArea);
        QCOMPARE(window.controls().tool_bar->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(window.menuBar()->contextMenuPolicy(), Qt::CustomContextMenu);
        // The order counts: shortcut() returns the first of the list, so Ctrl+F11 is the main one
        // and F11 the alternative.
        QCOMPARE(window.controls().presentation_btn->shortcuts(), QList<QKeySequence>({QKeySequence("Ctrl+F11"), QKeySequence("F11")}));
        QCOMPARE(window.controls().ext_list_btn->shortcut(), QKeySequence("Ctrl+Shift+X"));
        QCOMPARE(window.controls().terminal_btn->shortcut(), QKeySequence("Ctrl+T"));
        QCOMPARE(window.controls().exit_btn->shortcut(), QKeySequence("Alt+F4"));
        QVERIFY(window.controls().history_btn->toolTipsVisible());
        // The entry that clears the history stays below the entries of the history itself.
        QCOMPARE(window.controls().history_btn->actions().last(), window.controls().delete_history_btn);
        QVERIFY(!window.menuBar()->actions().contains(window.controls().download_btn));
    }

    void german_relabels_everything_at_once()
    {
        IdeWindow window;
        // Index 2 is German. Changing the index is enough: the choice is stored and the labels
        // change at once, without closing the dialog or starting again.
        window.settings_dialog()->language->setCurrentIndex(2);
        QCOMPARE(tavri::open_group(QStringLiteral("Settings"))->value("Language").toString(), QString("de"));
        QCOMPARE(window.settings_dialog()->windowTitle(), QString("Einstellungen"));
        QCOMPARE(window.settings_dialog()->tab_size->prefix(), QString("Tab-Größe: "));
        QCOMPARE(window.settings_dialog()->autosave->text(), QString("Automatisches Speichern"));
        QCOMPARE(window.settings_dialog()->style_select_group->title(), QString("Stil"));
        QCOMPARE(window.extension_list()->windowTitle(), QString("Erweiterungen"));
        QCOMPARE(window.extension_list()->import_btn->text(), QString("Erweiterung importieren"));
        QCOMPARE(window.controls().download_btn->text(), QString("Tavri aktualisieren"));
        QCOMPARE(menu_titles(window), QStringList({"Datei", "Bearbeiten", "Sicht", "Einstellungen", "Projekt", "Git", "Referenz"}));
        // The menu is never opened here, so its aboutToShow signal is sent by hand; without it the
        // later entries would not have their labels yet.
        QStringList git;
        // The entries after the seven are labelled as the menu opens.
        Q_EMIT window.controls().git_menu->aboutToShow();
        for (QAction* action : window.controls().git_menu->actions())
            git.append(action->text());
        // The seven commands first, as they are; later entries are additions, and those past
        // Show changes follow the language.
        QCOMPARE(git.mid(0, 7), QStringList({"Open", "Init", "Clone", "Branch", "Commit", "Push", "Merge"}));
        // Entries 7 and 8 are left out of the comparison; the translated ones start at 9.
        QCOMPARE(git.mid(9, 3), QStringList({"Abrufen", "Pull", "Zweige"}));
        window.settings_dialog()->language->setCurrentIndex(3);
        QCOMPARE(tavri::open_group(QStringLiteral("Settings"))->value("Language").toString(), QString("ch"));
    }

    void extension_pages_receive_the_language()
    {
        IdeWindow window;
        // A page without select_language, placed before the one that has it: the window must pass
        // over it and still reach the next.
        auto plain = new QWidget;
        auto listening = new QLineEdit;  // stands in for a page: records the code it is given
        listening->setObjectName("page");
        window.extension_panel()->addTab(plain, "plain");
        // The tab widget takes the page over, and the page owns the line edit, so the window's end
        // frees all of it.
        window.extension_panel()->addTab(new LanguagePage(listening), "page");
        window.select_language("ru");
        QCOMPARE(listening->text(), QString("ru"));
    }

    void unknown_stored_language_shows_english_and_stays()
    {
        tavri::open_group("Settings")->setValue("Language", "xx");
        IdeWindow window;
        QCOMPARE(tavri::plain_label(window.controls().file_menu->title()), QString("File"));
        // English is only shown, not stored: a code this program does not know must survive a
        // start. The check comes before the dialog is built, and the dialog then falls back to
        // index 0.
        QCOMPARE(tavri::open_group(QStringLiteral("Settings"))->value("Language").toString(), QString("xx"));
        QCOMPARE(window.settings_dialog()->language->currentIndex(), 0);
    }

    void partial_options_get_no_defaults()
    {
        // One key is enough for the group to count as filled, so no defaults are added to it. The
        // missing geometry is made up for in the window alone, which takes its usual size.
        tavri::open_group("Options")->setValue("Folder", "/tmp");
        IdeWindow window;
        QCOMPARE(tavri::open_group(QStringLiteral("Options"))->allKeys(), QStringList({"Folder"}));
        QCOMPARE(window.size(), QSize(1000, 700));
    }

    void stored_geometry_and_maximized()
    {
        tavri::open_group("Options")->setValue("Geometry", QRect(40, 50, 640, 480));
        {
            // The inner block ends this window before the store is changed for the second one.
            IdeWindow window;
            QCOMPARE(window.size(), QSize(640, 480));
        }
        // The same key holds either a rectangle or this word, so the reader has to tell the two
        // types apart.
        tavri::open_group("Options")->setValue("Geometry", "Maximized");
        IdeWindow window;
        // The window state is a set of flags, so the bit is tested and not the whole value.
        QVERIFY(window.windowState() & Qt::WindowMaximized);
    }

    void style_selection()
    {
        // With System not on offer there is no default style to store, so the key stays absent
        // until the user picks one.
        tavri::style() = {{"Dark", "QMenu { color: red; }"}};
        {
            IdeWindow window;
            QVERIFY(!tavri::open_group(QStringLiteral("Settings"))->contains("Style"));
            QVERIFY(radio_texts(window) == QStringList({"Dark"}));
            // A click both stores the name and applies the sheet to the application.
            window.settings_dialog()->style_select_group->findChildren<QRadioButton*>().first()->click();
            QCOMPARE(tavri::open_group(QStringLiteral("Settings"))->value("Style").toString(), QString("Dark"));
            QCOMPARE(qApp->styleSheet(), QString("QMenu { color: red; }"));
        }
        // The stored name, Dark, is no longer among the styles. No sheet is applied, no button is
        // checked, and the name stays stored in case the style comes back.
        tavri::style() = {{"Light", "x"}};
        // Takes away the sheet the click applied, so that an empty sheet below shows that the
        // second window set none.
        qApp->setStyleSheet(QString());
        IdeWindow window;
        QCOMPARE(qApp->styleSheet(), QString());
        QCOMPARE(tavri::open_group(QStringLiteral("Settings"))->value("Style").toString(), QString("Dark"));
        QVERIFY(!window.settings_dialog()->style_select_group->findChildren<QRadioButton*>().first()->isChecked());
    }

    // Built after start-up has ended, the dialog shows what it would have shown at start.
    void settings_dialog_built_late_matches_the_start()
    {
        auto s = tavri::open_group("Settings");
        s->setValue("Language", "de");
        s->setValue("Style", "Dark");
        // The encoding has to be stored here: without it the System button would be checked in
        // place of Dark, as the next case shows.
        s->setValue("Encoding", "utf-8");
        s->setValue("Tab size", 8);
        IdeWindow window;
        // Called while there is no dialog. The window must remember it and hand it on when the
        // dialog is built, without building it now.
        window.disable_autorun_box();
        QVERIFY(!window.findChild<SettingsDialog*>());
        SettingsDialog* dialog = window.settings_dialog();
        // Later calls give the same dialog and do not build a second one.
        QCOMPARE(window.settings_dialog(), dialog);
        QCOMPARE(dialog->windowTitle(), QString("Einstellungen"));
        QCOMPARE(dialog->language->currentIndex(), 2);
        QCOMPARE(dialog->tab_size->value(), 8);
        QCOMPARE(dialog->tab_size->prefix(), QString("Tab-Größe: "));
        QVERIFY(!dialog->autorun->isEnabled());
        QCOMPARE(dialog->autorun->styleSheet(), QString("font: italic;"));
        QCOMPARE(radio_texts(window), QStringList({"System", "Light", "Dark"}));
        // Dark is the last of the three buttons, and the stored style.
        QVERIFY(dialog->style_select_group->findChildren<QRadioButton*>().last()->isChecked());
        // Building it stored nothing.
        QCOMPARE(tavri::read_int(*s, "Tab size"), std::optional<int>(8));
        QCOMPARE(s->value("Language").toString(), QString("de"));
    }

    // A store with a style but no encoding gets the defaults' "System" button checked, as when
    // the dialog was built before the defaults.
    void missing_encoding_checks_system_in_a_late_dialog()
    {
        auto s = tavri::open_group("Settings");
        s->setValue("Style", "Dark");
        IdeWindow window;
        const auto buttons = window.settings_dialog()->style_select_group->findChildren<QRadioButton*>();
        // The first button is System and the last is Dark: the stored style loses to the default
        // here.
        QVERIFY(buttons.first()->isChecked());
        QVERIFY(!buttons.last()->isChecked());
    }

    // Follows values both ways: the widgets first take what is stored, and from then on each
    // change by the user is written at once, with no OK button in between.
    void settings_dialog_is_bound_without_storing()
    {
        auto s = tavri::open_group("Settings");
        s->setValue("Tab size", 8);
        s->setValue("Autosave", 1);
        s->setValue("Encoding", "cp1251");
        IdeWindow window;
        QCOMPARE(window.settings_dialog()->tab_size->value(), 8);
        QVERIFY(window.settings_dialog()->autosave->isChecked());
        QCOMPARE(window.settings_dialog()->encoding->currentText(), QString("cp1251"));
        window.settings_dialog()->tab_size->setValue(2);
        // The settings object opened before the window sees the new value, as QSettings objects
        // for the same store share their data within a process.
        QCOMPARE(tavri::read_int(*s, "Tab size"), std::optional<int>(2));
        window.settings_dialog()->autosave->setChecked(false);
        QCOMPARE(tavri::read_int(*s, "Autosave"), std::optional<int>(0));
        // The opposite order to the late dialog above: the dialog exists already, so the box must
        // change at once.
        window.disable_autorun_box();
        QVERIFY(!window.settings_dialog()->autorun->isEnabled());
        QCOMPARE(window.settings_dialog()->autorun->styleSheet(), QString("font: italic;"));
    }
};

TAVRI_TEST_MAIN(TestIdeWindow)
#include "test_idewindow.moc"
