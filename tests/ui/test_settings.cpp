/*
 * Drives the settings dialog and the language settings dialog of a real main window and checks
 * what reaches the settings store, languages.json, the highlight rule files and the open editors.
 * Before each test the registry file, rule folder and command history are put back to their
 * starting state and a new window is built; afterwards that window is destroyed. Modal dialogs are
 * answered by scripts passed to run, which returns the dialogs that were seen, while context menus
 * are opened by sending events to the list. Restarts are only noted in a list. Many tests compare
 * three places that have to agree: the registry in memory, its file and the list widget.
 */
#include "defaults.h"
#include "editortab.h"
#include "functions.h"
#include "highlightmaker.h"
#include "idewindow.h"
#include "inputdialog.h"
#include "languageregistry.h"
#include "languagesettings.h"
#include "languagesettingsdialog.h"
#include "lineedit.h"
#include "mnemonics.h"
#include "modalscript.h"
#include "settings.h"
#include "settingsdialog.h"
#include "startup.h"
#include "tabwidget.h"
#include "tavritest.h"
#include "texts.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QStandardPaths>
#include <memory>

using tavri::test::read_file;
using tavri::test::write_file;

namespace {

using tavri::test::en;

// A pointer to the static function, so that scripts can name it without its class. Default
// arguments are not available through a pointer, so a call has to give every parameter.
constexpr auto click = &ModalScript::click;

// The dialog that asks a new language's name.
const ModalScript::Typing NAME_DIALOG{.title = QStringLiteral("Name"), .label = QStringLiteral("Enter name:")};

// The registry is loaded from this path in init and written back to it by the dialogs, so tests
// can compare its bytes before and after an operation.
QString registry_file()
{
    return tavri::config_item("languages.json");
}

QString rules()
{
    return tavri::CONFIG_PATH() + "/highlights";
}

}  // namespace

// The temporary folder lives as long as the test object, so files made in it stay for later tests,
// whereas the window lasts for one test only. Tests that add files should pick names that no other
// test relies on being absent.
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<IdeWindow> ide;
    // Filled by the replaced start function with the program followed by its arguments, and
    // emptied before each test. Empty means that no restart went through.
    QStringList started;
    // Needs a live window: ide is null before init and after cleanup has reset it. Each test has
    // its own window, so the pointer must not be kept from one test to the next.
    SettingsDialog* dialog() const { return ide->settings_dialog(); }

    // The default for where is evaluated at the call, so the script receives the line of the test
    // and not of this wrapper. With no answers given, an empty result means that the operation
    // opened no dialog.
    QStringList run(const std::function<void()>& operation, QList<ModalScript::Answer> answers = {},
                    std::source_location where = std::source_location::current())
    {
        return ModalScript::run(operation, std::move(answers), true, where);
    }

    QListWidgetItem* item(const QString& name) const
    {
        const auto found = dialog()->languages_list->findItems(name, Qt::MatchExactly);
        // value(0) gives a null pointer when no item has the name, where indexing an empty list
        // would be an error. Callers that use the item directly need a name that is in the list.
        return found.value(0);
    }
    QStringList list_names() const
    {
        QStringList names;
        for (int i = 0; i < dialog()->languages_list->count(); ++i)
            names.append(dialog()->languages_list->item(i)->text());
        return names;
    }
    // Right-clicks the list's viewport at `position`, as the mouse would.
    QMenu* right_click(const QPoint& position)
    {
        QWidget* viewport = dialog()->languages_list->viewport();
        // The event carries the point twice, in viewport and in screen coordinates. sendEvent
        // delivers it before returning, so languages_menu already belongs to this click when it is
        // read.
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, viewport->mapToGlobal(position));
        QApplication::sendEvent(viewport, &event);
        return dialog()->languages_menu;
    }
    QPoint centre_of(const QString& name) const
    {
        // Item rectangles are in viewport coordinates, the same that right_click takes. They are
        // right only after the list has been laid out, which is why tests call doItemsLayout after
        // adding an item.
        return dialog()->languages_list->visualItemRect(item(name)).center();
    }
    QPoint below_last_item() const
    {
        // Needs at least one item in the list. The point lies 20 pixels under the last one, which
        // is empty space only while the list is tall enough; init makes it 400 pixels high for
        // that.
        const QRect last = dialog()->languages_list->visualItemRect(
            dialog()->languages_list->item(dialog()->languages_list->count() - 1));
        return QPoint(last.center().x(), last.bottom() + 20);
    }
    static QStringList labels(QMenu* menu)
    {
        QStringList texts;
        // The label as read, without the mnemonic's marker.
        for (QAction* action : menu->actions())
            texts.append(tavri::plain_label(action->text()));
        return texts;
    }
    QByteArray builtin_bytes() const
    {
        // Uses a registry of its own, so the expected text of a file with only the built-in
        // languages is made without touching the shared list under test.
        tavri::LanguageRegistry builtins;
        builtins.reset_to_builtins(tavri::CONFIG_PATH());
        return builtins.to_json_text();
    }
    // The language settings dialog for `name`, as a click on its item opens it.
    std::unique_ptr<LanguageSettingsDialog> language_dialog(const QString& name)
    {
        auto opened = std::make_unique<LanguageSettingsDialog>(name, dialog());
        // The settings dialog normally opens this one itself. Built here by hand, it needs the
        // signal connected as well, or a save that wants a restart would ask nothing.
        connect(opened.get(), &LanguageSettingsDialog::restart_wanted, dialog(), &SettingsDialog::restart_wanted);
        opened->setWindowTitle(name + " - Tavri languages");
        // The settings dialog is the Qt parent, but the returned pointer owns the object. It has
        // to go out of scope before the window is destroyed, which holds for a local variable
        // because cleanup runs after the test.
        return opened;
    }
    void add_registry_language(const QString& name)
    {
        // Skips the name dialog and updates memory, file and list in that order; the file is
        // written from memory, so the record must be set first. A failed QVERIFY leaves only this
        // helper, with the list not refilled, and the calling test goes on.
        tavri::language_list().set(name, tavri::LanguageRecord{});
        QVERIFY(tavri::language_list().write(registry_file()));
        dialog()->fill_languages_list();
    }

private Q_SLOTS:
    void initTestCase()
    {
        tavri::prepare_config_folder(tavri::CONFIG_PATH());
        tavri::style() = tavri::load_styles(tavri::resource_path("styles"));
        // The start function is static and stays replaced for the whole run. Each test sees only
        // its own restarts because init empties the list.
        IdeWindow::start_anew = [this](const QString& program, const QStringList& arguments) {
            started = QStringList{program} + arguments;
        };
    }
    void init()
    {
        QFile::remove(registry_file());
        // With the file just removed, loading brings back the built-in languages, so nothing a
        // former test added or edited stays in memory.
        tavri::language_list().load(registry_file(), tavri::CONFIG_PATH());
        tavri::open_group("CompilerHistory")->clear();
        tavri::open_group("Settings")->setValue("Language", "en");
        // Rule files edited or created by a former test go with the folder; preparing the config
        // folder again then restores its starting content.
        QDir(rules()).removeRecursively();
        tavri::prepare_config_folder(tavri::CONFIG_PATH());
        started.clear();
        // The window comes last because its settings dialog fills the language list while being
        // built, so the registry and store have to be in their starting state by then.
        ide = std::make_unique<IdeWindow>();
        // The dialog is not shown here, so the list gets a size and a layout by hand. Without them
        // the item rectangles used for right-clicks would not be dependable.
        dialog()->languages_list->resize(200, 400);
        dialog()->languages_list->doItemsLayout();
    }
    void cleanup()
    {
        // Cleanup also runs when a test stopped at a failed check, so a menu may still be open. It
        // is closed while the window that it belongs to exists.
        if (QMenu* menu = dialog()->languages_menu)
            menu->close();
        ide.reset();
    }

    void list_shows_the_registry_in_order()
    {
        // No call fills the list here: building the window has done it, in the registry's order
        // and not alphabetically.
        QCOMPARE(list_names(), (QStringList{"Python", "Html", "JSON", "PHP"}));
        QCOMPARE(dialog()->encoding->count(), 97);
        QCOMPARE(dialog()->encoding->itemText(0), QString("ascii"));
        // Index 96 is the last of the 97 entries, so the count and both ends of the encoding list
        // are pinned.
        QCOMPARE(dialog()->encoding->itemText(96), QString("utf-8-sig"));
        QCOMPARE(dialog()->font_size->minimum(), 1);
        QCOMPARE(dialog()->font_size->maximum(), 400);
        QCOMPARE(dialog()->tab_size->minimum(), 1);
        QCOMPARE(dialog()->tab_size->maximum(), 16);
    }

    void context_menus_over_items_and_empty_space()
    {
        add_registry_language("Lua");
        // The new item has no rectangle until the list is laid out again, and the clicks on "Lua"
        // below depend on it.
        dialog()->languages_list->doItemsLayout();

        QMenu* menu = right_click(centre_of("Python"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(labels(menu), QStringList{"Remove"});
        // The menu itself takes keys and clicks (a disabled one vanished on release and ignored
        // Escape); only its item is disabled.
        QVERIFY(menu->isEnabled());
        QVERIFY(!dialog()->remove_btn->isEnabled());
        QCOMPARE(dialog()->languages_list->currentItem()->text(), QString("Python"));
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        // Even a triggered Remove keeps a built-in language.
        dialog()->remove_btn->trigger();
        QVERIFY(tavri::language_list().contains("Python"));

        menu = right_click(centre_of("Lua"));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(labels(menu), QStringList{"Remove"});
        QVERIFY(menu->isEnabled());
        QVERIFY(dialog()->remove_btn->isEnabled());
        // The two menus have separate actions. While an item's menu is up add_btn is null, and
        // remove_btn is null while the menu for empty space is up, so code that uses either
        // pointer must know which menu is open.
        QVERIFY(!dialog()->add_btn);
        menu->close();

        menu = right_click(below_last_item());
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(labels(menu), (QStringList{"Add", "Reset settings"}));
        QVERIFY(menu->isEnabled());
        QVERIFY(!dialog()->remove_btn);
        menu->close();

        // Switched to Russian in the open dialog: the next menus speak Russian.
        for (int i = 0; i < tavri::LANGUAGES().size(); ++i)
            if (tavri::LANGUAGES()[i].second == "ru")
                dialog()->language->setCurrentIndex(i);
        // Choosing an entry stores it at once, without a save button. The loop uses the position
        // in LANGUAGES() as the combo box index, so both have to keep the same order.
        QCOMPARE(tavri::read_text(*tavri::open_group(QStringLiteral("Settings")), "Language"), QString("ru"));
        menu = right_click(centre_of("Lua"));
        QCOMPARE(labels(menu), QStringList{QString::fromUtf8("Удалить")});
        menu->close();
        menu = right_click(centre_of("JSON"));
        QCOMPARE(labels(menu), QStringList{QString::fromUtf8("Удалить")});
        // The language of the texts does not affect the protection of built-in entries: the
        // translated Remove is disabled for JSON just as it was for Python.
        QVERIFY(!dialog()->remove_btn->isEnabled());
        menu->close();
        menu = right_click(below_last_item());
        QCOMPARE(labels(menu), (QStringList{QString::fromUtf8("Добавить"), QString::fromUtf8("Сбросить настройки")}));
        menu->close();
    }

    void add_with_an_empty_or_existing_name_changes_nothing()
    {
        // Python gets a command that differs from the built-in one. If adding an existing name
        // replaced the record with a blank or default one, the comparison with this copy would
        // show it.
        tavri::LanguageRecord edited = *tavri::language_list().find("Python");
        edited.start_command = "python3 \"{filename}\"";
        tavri::language_list().set("Python", edited);
        QVERIFY(tavri::language_list().write(registry_file()));
        const QByteArray before = read_file(registry_file());

        for (const QString& blank : {QString(), QString("   "), QString(" \t ")}) {
            // One answer is scripted, for the name dialog alone. A name of nothing but spaces or
            // tabs counts as empty and ends the operation, with file and list unchanged.
            run([&] { dialog()->add_language(); }, {ModalScript::type_text(blank, NAME_DIALOG)});
            QCOMPARE(read_file(registry_file()), before);
            QCOMPARE(list_names(), (QStringList{"Python", "Html", "JSON", "PHP"}));
        }

        const QStringList seen = run([&] { dialog()->add_language(); }, {ModalScript::type_text("Python", NAME_DIALOG), click("OK")});
        // Two dialogs are expected: the one asking for the name, then the message that it is
        // taken.
        QCOMPARE(seen.size(), 2);
        QVERIFY2(seen[1].contains("\"Python\" is in the list already"), qPrintable(seen[1]));
        QCOMPARE(read_file(registry_file()), before);
        QCOMPARE(*tavri::language_list().find("Python"), edited);
        QCOMPARE(tavri::language_list().names(), (QStringList{"Python", "Html", "JSON", "PHP"}));
        QCOMPARE(list_names(), (QStringList{"Python", "Html", "JSON", "PHP"}));
    }

    void add_then_remove_rewrites_the_registry_file()
    {
        QMenu* menu = right_click(below_last_item());
        // A size of one means that only the name was asked for; adding a language brings up no
        // restart question, unlike saving changed settings.
        QVERIFY(run([&] { dialog()->add_btn->trigger(); }, {ModalScript::type_text("Lua", NAME_DIALOG)}).size() == 1);
        menu->close();
        QByteArray expected = builtin_bytes();
        // The built-in text ends in the brace that closes the whole object. It is cut off, the new
        // entry is appended after a comma, and the last brace of the added text closes the object
        // again.
        expected.chop(1);
        expected += ", \"Lua\": {\"highlight\": \"\", \"file_formats\": [], \"start_command\": \"\", \"debug_command\": \"\"}}";
        QCOMPARE(read_file(registry_file()), expected);
        QCOMPARE(list_names().last(), QString("Lua"));
        QCOMPARE(tavri::language_list().names().last(), QString("Lua"));

        // Clicking the new item opens its settings with empty fields.
        bool checked = false;
        // The click opens a modal dialog and returns only when that is closed, so the checks on
        // its fields have to run inside the answer.
        run([&] { Q_EMIT dialog()->languages_list->itemClicked(item("Lua")); },
            {[&](QWidget* modal) {
                auto opened = qobject_cast<LanguageSettingsDialog*>(modal);
                QVERIFY(opened);
                QCOMPARE(opened->windowTitle(), QString("Lua - Tavri languages"));
                QCOMPARE(opened->highlight->text(), QString());
                QCOMPARE(opened->file_formats->text(), QString());
                QCOMPARE(opened->start_command->currentText(), QString());
                QCOMPARE(opened->debug_command->currentText(), QString());
                // A failed QVERIFY or QCOMPARE in the answer returns only from the lambda. This
                // flag is set after the last of them, so the check on it outside shows that all
                // were reached. The reject that follows ends the modal dialog.
                checked = true;
                opened->reject();
            }});
        QVERIFY(checked);

        // Written before the removal to show that removing a language takes its entry out of the
        // registry but leaves a rule file of that name on disk.
        write_file(rules() + "/lua.hl", "x = {};");
        dialog()->languages_list->doItemsLayout();
        menu = right_click(centre_of("Lua"));
        QVERIFY(run([&] { dialog()->remove_btn->trigger(); }).isEmpty());
        // The file must equal the built-in text byte for byte, so no trace of the added entry or
        // its comma may remain.
        QCOMPARE(read_file(registry_file()), builtin_bytes());
        QCOMPARE(list_names(), (QStringList{"Python", "Html", "JSON", "PHP"}));
        QVERIFY(!tavri::language_list().contains("Lua"));
        QCOMPARE(read_file(rules() + "/lua.hl"), QByteArray("x = {};"));
    }

    void a_failed_write_changes_nothing_and_says_so()
    {
        // A folder where the registry file should be: no write can succeed.
        QVERIFY(QFile::remove(registry_file()));
        // The inner folder keeps the outer one from being empty, so it cannot be cleared away as
        // an empty folder to make room for the file.
        QVERIFY(QDir().mkpath(registry_file() + "/blocked"));
        const QStringList seen = run([&] { dialog()->add_language(); }, {ModalScript::type_text("Lua", NAME_DIALOG), click("OK")});
        QVERIFY2(seen.value(1).contains("languages.json"), qPrintable(seen.join(';')));
        QVERIFY(!tavri::language_list().contains("Lua"));
        QCOMPARE(list_names(), (QStringList{"Python", "Html", "JSON", "PHP"}));

        auto opened = language_dialog("PHP");
        opened->start_command->setCurrentText("php8 \"{filename}\"");
        run([&] { opened->save_language(); }, {click("OK")});
        // Rejected is also the result of a dialog that has not been finished, so this says that
        // the failed save did not accept it. The record in memory keeps the old command, no
        // history is written and no restart is asked for.
        QCOMPARE(opened->result(), int(QDialog::Rejected));
        QCOMPARE(tavri::language_list().find("PHP")->start_command, QString("php \"{filename}\""));
        QVERIFY(tavri::open_group("CompilerHistory")->allKeys().isEmpty());
        QVERIFY(started.isEmpty());
        // QFile::remove in init does not delete a folder, so the obstacle has to be removed here
        // or the following tests would start with it.
        QVERIFY(QDir(registry_file()).removeRecursively());
    }

    void font_reaches_every_tab_and_the_store()
    {
        const QString a = dir.filePath("a.py"), b = dir.filePath("b.txt");
        write_file(a, "print(1)\n");
        write_file(b, "text\n");
        ide->add_tab(a);
        ide->add_tab(b);
        QCOMPARE(ide->tabs()->count(), 2);
        dialog()->font_size->setValue(12);
        // A spin box signals only a real change. Going to 12 first makes the step to 14 a change
        // even if 14 was already the stored size.
        dialog()->font_size->setValue(14);
        const QString family = dialog()->fonts->currentText();
        for (int i = 0; i < 2; ++i) {
            auto tab = qobject_cast<EditorTab*>(ide->tabs()->widget(i));
            QCOMPARE(tab->font().pointSize(), 14);
            // Both sides pass through QFont, so a family name that Qt writes differently from the
            // combo box text still compares equal.
            QCOMPARE(tab->font().family(), QFont(family).family());
        }
        const auto stored = tavri::read_font(*tavri::open_group("Settings"), "Font");
        QVERIFY(stored);
        QCOMPARE(stored->pointSize(), 14);
        QCOMPARE(stored->family(), QFont(family, 14).family());
        // A tab opened later takes the stored font.
        const QString c = dir.filePath("later.txt");
        write_file(c, "later\n");
        ide->add_tab(c);
        QCOMPARE(ide->current_editor()->font().pointSize(), 14);
    }

    void a_detached_tab_takes_the_font_when_it_returns()
    {
        const QString a = dir.filePath("c.py"), b = dir.filePath("d.py");
        write_file(a, "1\n");
        write_file(b, "2\n");
        ide->add_tab(a);
        ide->add_tab(b);
        dialog()->font_size->setValue(12);
        // Detaching the first tab moves d.py to index 0. That tab gets size 17 at once, while the
        // detached editor keeps 12 as long as it is away.
        ide->new_window(0);
        QCOMPARE(ide->detached_editors().size(), 1);
        EditorTab* away = ide->detached_editors().first();
        dialog()->font_size->setValue(17);
        QCOMPARE(qobject_cast<EditorTab*>(ide->tabs()->widget(0))->font().pointSize(), 17);
        QCOMPARE(away->font().pointSize(), 12);
        // Closing a detached editor brings it back instead of destroying it. It is added behind
        // d.py, hence index 1, and takes the font chosen in the meantime.
        away->close();
        QCOMPARE(ide->tabs()->indexOf(away), 1);
        QCOMPARE(away->font().pointSize(), 17);
    }

    void switches_store_one_and_zero_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Autosave") << "Autosave";
        QTest::newRow("Recent") << "Recent";
        QTest::newRow("Completer") << "Completer";
    }
    void switches_store_one_and_zero()
    {
        QFETCH(QString, key);
        QCheckBox* box = key == "Autosave" ? dialog()->autosave : key == "Recent" ? dialog()->recent : dialog()->completer;
        // Check boxes report only changes. Clearing the box first makes the next line a change
        // whatever value was stored before, so a 1 is really written by this test.
        box->setChecked(false);
        box->setChecked(true);
        QCOMPARE(tavri::read_int(*tavri::open_group("Settings"), key), std::optional<int>(1));
        box->setChecked(false);
        QCOMPARE(tavri::read_int(*tavri::open_group("Settings"), key), std::optional<int>(0));
    }

    void style_click_is_stored_and_applied()
    {
        // Ends up as the last button that is not "System", or stays null when there is none, which
        // the check below turns into a readable failure.
        QRadioButton* other = nullptr;
        for (auto button : dialog()->style_select_group->findChildren<QRadioButton*>())
            if (button->text() != "System")
                other = button;
        QVERIFY2(other, "the build's styles folder holds a style besides System");
        other->click();
        QCOMPARE(tavri::read_text(*tavri::open_group("Settings"), "Style"), other->text());
        QCOMPARE(qApp->styleSheet(), tavri::style_text(other->text()));
        // An unknown name must change neither the stored style nor the sheet in use, so both still
        // belong to the button clicked before.
        ide->select_style("No such style");
        QCOMPARE(tavri::read_text(*tavri::open_group("Settings"), "Style"), other->text());
        QCOMPARE(qApp->styleSheet(), tavri::style_text(other->text()));
    }

    // Unchecked check boxes and radio buttons show their box or circle, combo boxes their arrow
    // and spin boxes their steps, in every style: each part holds pixels well apart from its
    // own background (the colour most of it has).
    void controls_stay_visible_in_every_style_data()
    {
        QTest::addColumn<QString>("style");
        for (const QString& name : {QString("System"), QString("Light"), QString("Dark")})
            QTest::newRow(qPrintable(name)) << name;
    }
    void controls_stay_visible_in_every_style()
    {
        QFETCH(QString, style);
        bool found = false;
        // The flag tells a known style from an unknown one; the text alone would not do, since a
        // known style might have an empty sheet.
        const QString sheet = tavri::style_text(style, &found);
        QVERIFY(found);
        qApp->setStyleSheet(sheet);
        // The sheet applies to the whole application and a failed check returns early. The guard
        // takes it off again on every way out, so later tests and rows do not inherit it.
        auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        QDialog panel;
        auto layout = new QVBoxLayout(&panel);
        auto box = new QCheckBox("Autosave", &panel);
        auto disabled_box = new QCheckBox("Autorun", &panel);
        disabled_box->setEnabled(false);
        auto radio = new QRadioButton("Dark", &panel);
        auto combo = new QComboBox(&panel);
        combo->addItems({"utf-8", "ascii"});
        auto spin = new QSpinBox(&panel);
        // The casts give the braces one common type; a range-for over pointers to different
        // classes would not compile.
        for (QWidget* widget : {static_cast<QWidget*>(box), static_cast<QWidget*>(disabled_box),
                                static_cast<QWidget*>(radio), static_cast<QWidget*>(combo), static_cast<QWidget*>(spin)})
            layout->addWidget(widget);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // Takes the most frequent colour of the part as its background and counts the pixels whose
        // red, green and blue differences add up to more than 90. On white, a grey of 220 differs
        // by 3 × 35 = 105 and counts, while 230 differs by 75 and does not. Six such pixels are
        // enough; an empty rectangle has none and fails.
        auto shows_something = [](QWidget* widget, const QRect& part) {
            const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QHash<QRgb, int> counts;
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x)
                    ++counts[image.pixel(x, y)];
            // Zero has no alpha, while pixels of an RGB32 image read as opaque, so it is not among
            // the counted colours. Its count is 0 and the first real colour replaces it. value()
            // is used because operator[] would insert into the table during the loop.
            QRgb common = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(common))
                    common = it.key();
            int apart = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (std::abs(qRed(it.key()) - qRed(common)) + std::abs(qGreen(it.key()) - qGreen(common))
                        + std::abs(qBlue(it.key()) - qBlue(common)) > 90)
                    apart += it.value();
            return apart >= 6;
        };
        for (QCheckBox* check : {box, disabled_box}) {
            QStyleOptionButton option;
            // The style works out the rectangles from the option, so it needs the widget's size
            // and state. Without initFrom the rectangle would not match the grabbed image.
            option.initFrom(check);
            QVERIFY2(shows_something(check, check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check)),
                     qPrintable(check->text()));
        }
        QStyleOptionButton radio_option;
        radio_option.initFrom(radio);
        QVERIFY(shows_something(radio, radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &radio_option, radio)));
        QStyleOptionComboBox combo_option;
        combo_option.initFrom(combo);
        combo_option.subControls = QStyle::SC_All;
        QVERIFY(shows_something(
            combo, combo->style()->subControlRect(QStyle::CC_ComboBox, &combo_option, QStyle::SC_ComboBoxArrow, combo)));
        QStyleOptionSpinBox spin_option;
        spin_option.initFrom(spin);
        spin_option.subControls = QStyle::SC_All;
        for (const auto part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown})
            QVERIFY(shows_something(spin, spin->style()->subControlRect(QStyle::CC_SpinBox, &spin_option, part, spin)));
    }

    void language_dialog_layout()
    {
        auto opened = language_dialog("Python");
        const tavri::LanguageRecord& python = *tavri::language_list().find("Python");
        QCOMPARE(opened->minimumSize(), QSize(400, 250));
        QCOMPARE(opened->highlight->text(), python.highlight);
        QCOMPARE(opened->highlight->placeholderText(), QString("Highlight file path"));
        QCOMPARE(opened->file_formats->text(), QString("py pyw pyi"));
        QCOMPARE(opened->file_formats->placeholderText(), QString("Supported file formats"));
        QCOMPARE(opened->start_command->objectName(), QString("asline"));
        QCOMPARE(opened->debug_command->objectName(), QString("asline"));
        QVERIFY(opened->start_command->isEditable());
        QCOMPARE(opened->start_command->lineEdit()->placeholderText(), QString("Start command"));
        QCOMPARE(opened->debug_command->lineEdit()->placeholderText(), QString("Debug command"));
        QCOMPARE(opened->start_command->currentText(), python.start_command);
        QCOMPARE(opened->debug_command->currentText(), python.debug_command);
        for (QLineEdit* field : {opened->highlight, opened->file_formats, opened->start_command->lineEdit(),
                                 opened->debug_command->lineEdit()})
            QVERIFY(field->findChild<LineEditMenu*>());
        auto grid = qobject_cast<QGridLayout*>(opened->layout());
        QVERIFY(grid);
        // Gives row, column, rows spanned and columns spanned. {4, 2, 1, 2} is thus a button in
        // row 4 that covers columns 2 and 3, centred in a grid of six columns.
        auto span = [grid](QWidget* widget) {
            int row, column, rows, columns;
            grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
            return QList<int>{row, column, rows, columns};
        };
        QCOMPARE(span(opened->highlight), (QList<int>{0, 0, 1, 6}));
        QCOMPARE(span(opened->debug_command), (QList<int>{3, 0, 1, 6}));
        QCOMPARE(span(opened->find_start), (QList<int>{4, 2, 1, 2}));
        // The two buttons of the last row share it evenly: columns 0 to 2 for editing the rules
        // and 3 to 5 for saving.
        QCOMPARE(span(opened->edit_highlight_btn), (QList<int>{5, 0, 1, 3}));
        QCOMPARE(span(opened->save_btn), (QList<int>{5, 3, 1, 3}));
        QCOMPARE(opened->find_highlight->text(), en("find_highlight_btn"));
        QCOMPARE(opened->save_btn->text(), en("save_btn"));
    }

    void save_with_nothing_changed_writes_nothing()
    {
        const QByteArray before = read_file(registry_file());
        // The time is kept along with the bytes, because writing the same content again would pass
        // a comparison of bytes alone.
        const QDateTime modified = QFileInfo(registry_file()).lastModified();
        auto opened = language_dialog("Python");
        // The field is split at white space before it is compared with the record, so extra blanks
        // still give py, pyw and pyi. Nothing counts as changed, and the dialog is accepted
        // without a question.
        opened->file_formats->setText("  py   pyw pyi ");  // the same list, typed differently
        QVERIFY(run([&] { opened->save_language(); }).isEmpty());
        QCOMPARE(opened->result(), int(QDialog::Accepted));
        QCOMPARE(read_file(registry_file()), before);
        QCOMPARE(QFileInfo(registry_file()).lastModified(), modified);
        QVERIFY(tavri::open_group("CompilerHistory")->allKeys().isEmpty());
        QVERIFY(started.isEmpty());
    }

    void save_splits_formats_and_asks_for_a_restart()
    {
        auto opened = language_dialog("JSON");
        // Only white space separates formats. The space and the tab split the text into three, and
        // the comma stays part of "json,".
        opened->file_formats->setText("json, geojson\tjsonc");
        const QStringList seen = run([&] { opened->save_language(); }, {click(en("later_btn"))});
        QCOMPARE(seen, QStringList{"WarningMessageBox|" + en("restart_btn") + "|" + en("restart_warning")});
        QCOMPARE(tavri::language_list().find("JSON")->file_formats, (QStringList{"json,", "geojson", "jsonc"}));
        QVERIFY(read_file(registry_file()).contains("\"file_formats\": [\"json,\", \"geojson\", \"jsonc\"]"));
        QCOMPARE(tavri::language_list().names(), (QStringList{"Python", "Html", "JSON", "PHP"}));
        QCOMPARE(opened->result(), int(QDialog::Accepted));
        // The changes are stored before the restart question, so answering Later keeps them and
        // merely leaves the program running.
        QVERIFY(started.isEmpty());
    }

    void find_buttons_insert_templates()
    {
        const QString tools = dir.filePath("Tools");
        write_file(tools + "/run.exe", "");
        write_file(tools + "/rules.hl", "");
        auto opened = language_dialog("PHP");
        QString start_folder;
        QStringList filters;
        // The folder and filters exist only while the chooser is open, so the answer notes them
        // first and then hands the same dialog to the function that choose_file returns.
        run([&] { opened->find_compiler(); }, {[&](QWidget* modal) {
                auto chooser = qobject_cast<QFileDialog*>(modal);
                QVERIFY(chooser);
                start_folder = chooser->directory().absolutePath();
                filters = chooser->nameFilters();
                ModalScript::choose_file(tools + "/run.exe")(modal);
            }});
        QCOMPARE(start_folder, tavri::USER());
        QCOMPARE(filters, tavri::dialog_name_filters("Executable files (*.exe);;Shell files (*.sh *.bat *.vbs);;"
                                                     "All files (*.*)").split(";;"));
        // The chosen program is put in quotes so that a path with spaces stays one word, and the
        // {filename} placeholder follows in quotes of its own.
        const QString expected = "\"" + tools + "/run.exe\" \"{filename}\"";
        QCOMPARE(opened->start_command->itemText(0), expected);
        // The template is inserted at the top and made current. The former command moves down to
        // index 1 and can still be picked.
        QCOMPARE(opened->start_command->currentIndex(), 0);
        QCOMPARE(opened->start_command->itemText(1), QString("php \"{filename}\""));

        run([&] { opened->find_debugger(); }, {ModalScript::choose_file(tools + "/run.exe")});
        QCOMPARE(opened->debug_command->currentText(), expected);
        // A chooser closed without a choice changes nothing.
        run([&] { opened->find_compiler(); }, {[](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }});
        QCOMPARE(opened->start_command->count(), 2);

        run([&] { opened->find_highlight_file(); }, {[&](QWidget* modal) {
                auto chooser = qobject_cast<QFileDialog*>(modal);
                QVERIFY(chooser);
                start_folder = chooser->directory().absolutePath();
                filters = chooser->nameFilters();
                ModalScript::choose_file(tools + "/rules.hl")(modal);
            }});
        // Rule files are looked for in the highlights folder, while the two program choosers begin
        // in the folder given by USER().
        QCOMPARE(start_folder, rules());
        QCOMPARE(filters, QStringList{tavri::dialog_name_filters("Highlight files (*.hl)")});
        QCOMPARE(opened->highlight->text(), tools + "/rules.hl");
    }

    void edit_highlight_writes_a_starter_file_and_save_stores_it()
    {
        add_registry_language("Lua");
        auto opened = language_dialog("Lua");
        QString title;
        int rows = -1;
        // Lua has neither a path nor a rule file, so the call first has to write the starter file.
        // Its single rule is the one row that the maker shows.
        run([&] { opened->highlight_maker_call(); }, {[&](QWidget* modal) {
                auto maker = qobject_cast<HighlightMaker*>(modal);
                QVERIFY(maker);
                QCOMPARE(maker->parentWidget(), opened.get());
                title = maker->windowTitle();
                rows = maker->strings().size();
                maker->reject();
            }});
        const QString path = rules() + "/lua.hl";
        QCOMPARE(title, QString("lua.hl - Tavri highlight maker"));
        QCOMPARE(rows, 1);
        QCOMPARE(read_file(path), QByteArray("[A-Za-z0-9]+ = {\"foreground\": [127, 127, 127]};"));
        QCOMPARE(opened->highlight->text(), path);
        // The new path goes into the record in memory at once, but into the registry file only
        // when the dialog is saved. The check after this one holds that line.
        QCOMPARE(tavri::language_list().find("Lua")->highlight, path);
        QVERIFY(!read_file(registry_file()).contains("lua.hl"));

        run([&] { opened->save_language(); }, {click(en("later_btn"))});
        QVERIFY(read_file(registry_file())
                    .endsWith("\"Lua\": {\"highlight\": \"" + path.toUtf8()
                              + "\", \"file_formats\": [], \"start_command\": \"\", \"debug_command\": \"\"}}"));
        // History stores the items of the combo boxes. A new language has just its empty command
        // in each, so both lists hold one empty string.
        QCOMPARE(tavri::open_group("CompilerHistory")->value("Lua").toString(),
                 QString("{\"start_command\": [\"\"], \"debug_command\": [\"\"]}"));
    }

    void edit_highlight_with_a_rule_file_writes_nothing()
    {
        write_file(rules() + "/php.hl", "edited = {};");
        auto opened = language_dialog("PHP");
        // The typed path is bait: the maker has to open the existing php.hl for the language,
        // create no file at the typed path and leave the field as it was.
        opened->highlight->setText(dir.filePath("typed.hl"));
        QString opened_file;
        run([&] { opened->highlight_maker_call(); }, {[&](QWidget* modal) {
                auto maker = qobject_cast<HighlightMaker*>(modal);
                QVERIFY(maker);
                opened_file = maker->highlighter;
                maker->reject();
            }});
        QCOMPARE(opened_file, rules() + "/php.hl");
        QCOMPARE(read_file(rules() + "/php.hl"), QByteArray("edited = {};"));
        QVERIFY(!QFileInfo::exists(dir.filePath("typed.hl")));
        QCOMPARE(opened->highlight->text(), dir.filePath("typed.hl"));
    }

    void a_path_like_name_gets_its_rule_file_inside_highlights()
    {
        // Used unchanged as a file name, this would lead out of the highlights folder to x.hl in
        // the config folder. It has to become __x.hl inside highlights, and the two checks on the
        // config folder prove that nothing landed there.
        add_registry_language("../x");
        auto opened = language_dialog("../x");
        run([&] { opened->highlight_maker_call(); }, {[](QWidget* modal) {
                QCOMPARE(modal->windowTitle(), QString("__x.hl - Tavri highlight maker"));
                qobject_cast<QDialog*>(modal)->reject();
            }});
        QCOMPARE(opened->highlight->text(), rules() + "/__x.hl");
        QCOMPARE(read_file(rules() + "/__x.hl"), tavri::STARTER_RULE.toUtf8());
        QVERIFY(!QFileInfo::exists(tavri::CONFIG_PATH() + "/x.hl"));
        QCOMPARE(QDir(tavri::CONFIG_PATH()).entryList(QStringList{"*.hl"}, QDir::Files), QStringList());

        // Its history round-trips through the store under the name as it is.
        opened->start_command->setCurrentText("x \"{filename}\"");
        run([&] { opened->save_language(); }, {click(en("later_btn"))});
        // A second dialog reads everything anew, which shows that the unusual name finds its own
        // record and history again.
        auto again = language_dialog("../x");
        QCOMPARE(again->start_command->currentText(), QString("x \"{filename}\""));
        QCOMPARE(again->highlight->text(), rules() + "/__x.hl");
    }

    void history_is_offered_at_the_next_opening()
    {
        const QString tools = dir.filePath("bin");
        write_file(tools + "/lua5.4", "");
        add_registry_language("Lua");
        {
            auto opened = language_dialog("Lua");
            run([&] { opened->find_compiler(); }, {ModalScript::choose_file(tools + "/lua5.4")});
            // Confirmed with Enter: kept as an item; the dialog stays open.
            opened->start_command->lineEdit()->setText("lua \"{filename}\"");
            QTest::keyClick(opened->start_command, Qt::Key_Return);
            // In a QDialog, Enter presses a default or auto-default button. None of the buttons
            // may be one, or confirming a command would also trigger that button.
            for (QPushButton* button : opened->findChildren<QPushButton*>())
                QVERIFY(!button->autoDefault() && !button->isDefault());
            QCOMPARE(opened->result(), int(QDialog::Rejected));
            QVERIFY(opened->start_command->findText("lua \"{filename}\"") >= 0);
            // Only typed: the record's command, no history item.
            opened->debug_command->lineEdit()->setText("luadebug");
            run([&] { opened->save_language(); }, {click(en("later_btn"))});
        }
        const tavri::LanguageRecord& lua = *tavri::language_list().find("Lua");
        QCOMPARE(lua.start_command, QString("lua \"{filename}\""));
        QCOMPARE(lua.debug_command, QString("luadebug"));
        const tavri::CommandHistory stored =
            tavri::parse_command_history(tavri::open_group("CompilerHistory")->value("Lua").toString());
        // Three items are expected: the empty command the dialog began with, the template from the
        // chooser and the command confirmed with Enter.
        QCOMPARE(QSet<QString>(stored.start_command.begin(), stored.start_command.end()),
                 (QSet<QString>{"", "\"" + tools + "/lua5.4\" \"{filename}\"", "lua \"{filename}\""}));
        QCOMPARE(stored.debug_command, QStringList{""});

        auto again = language_dialog("Lua");
        // The record's command comes first and the stored history follows in its own order. A
        // command found in both is therefore offered twice, here at index 0 and again further
        // down.
        QCOMPARE(again->start_command->itemText(0), lua.start_command);
        QStringList offered;
        for (int i = 1; i < again->start_command->count(); ++i)
            offered.append(again->start_command->itemText(i));
        QCOMPARE(offered, stored.start_command);
        QCOMPARE(again->start_command->currentIndex(), 0);
        QCOMPARE(again->debug_command->itemText(0), QString("luadebug"));
        QCOMPARE(again->debug_command->itemText(1), QString());
    }

    void a_broken_history_shows_empty_until_the_next_save()
    {
        tavri::open_group("CompilerHistory")->setValue("PHP", "{not json");
        auto opened = language_dialog("PHP");
        // Text that cannot be parsed counts as no history, which leaves one item in each box: the
        // record's own command.
        QCOMPARE(opened->start_command->count(), 1);
        QCOMPARE(opened->debug_command->count(), 1);
        QVERIFY(run([&] { opened->save_language(); }).isEmpty());
        // A save without changes does not touch the history either, so the unreadable text stays
        // until a save that has something to store.
        QCOMPARE(tavri::open_group("CompilerHistory")->value("PHP").toString(), QString("{not json"));
        auto changed = language_dialog("PHP");
        changed->debug_command->setCurrentText("php -d \"{filename}\"");
        run([&] { changed->save_language(); }, {click(en("later_btn"))});
        // The debug list holds only the empty command from before. The new one was typed without
        // Enter, so it goes into the record and will be offered as the first item next time.
        const QString expected = "{\"start_command\": [\"php \\\"{filename}\\\"\"], \"debug_command\": [\"\"]}";
        QCOMPARE(tavri::open_group("CompilerHistory")->value("PHP").toString(), expected);
    }

    void a_language_missing_from_the_registry_shows_empty()
    {
        // No record has this name. The dialog still opens with empty fields, and asking for the
        // highlight maker ends in a message instead of creating a rule file for an unlisted
        // language.
        auto opened = language_dialog("Gone");
        QCOMPARE(opened->highlight->text(), QString());
        QCOMPARE(opened->start_command->currentText(), QString());
        const QStringList seen = run([&] { opened->highlight_maker_call(); }, {click("OK")});
        QVERIFY(seen.value(0).contains("no longer in the list"));
    }

    void reset_keeps_edited_rule_files_and_asks_for_a_restart()
    {
        add_registry_language("Lua");
        // python.hl is one of the rule files that a reset restores, while lua.hl belongs to an
        // added language. The reset must treat them differently: the first is replaced, with the
        // edited text moved to the trash, and the second is left alone.
        write_file(rules() + "/python.hl", "edited = {};");
        write_file(rules() + "/lua.hl", "lua = {};");
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
        // A python.hl left in the trash by an earlier run could satisfy the check below, or force
        // the new one to take another name, so the folder is emptied first.
        QDir(trash).removeRecursively();

        QMenu* menu = right_click(below_last_item());
        const QStringList seen = run([&] { dialog()->reset_btn->trigger(); }, {click(en("later_btn"))});
        menu->close();
        QCOMPARE(seen, QStringList{"WarningMessageBox|" + en("restart_btn") + "|" + en("restart_warning")});
        QCOMPARE(read_file(registry_file()), builtin_bytes());
        for (const QString& name : tavri::DEFAULT_RULE_FILES())
            QCOMPARE(read_file(rules() + "/" + name), tavri::default_rule_text(name).toLocal8Bit());
        QCOMPARE(read_file(trash + "/python.hl"), QByteArray("edited = {};"));
        QCOMPARE(read_file(rules() + "/lua.hl"), QByteArray("lua = {};"));
        // Memory and the list wait for the restart.
        QVERIFY(tavri::language_list().contains("Lua"));
        QCOMPARE(list_names().last(), QString("Lua"));
        QVERIFY(started.isEmpty());

        // No editor holds changes, so one answer is enough: the window closes without an exit
        // prompt and the replaced start function notes the program.
        run([&] { dialog()->reset_languages(); }, {click(en("restart_btn"))});
        // value(0) gives an empty string if nothing was started, so the test then fails with a
        // comparison instead of reading past the end of the list.
        QCOMPARE(started.value(0), QCoreApplication::applicationFilePath());
    }
};

TAVRI_TEST_MAIN(TestSettings)
#include "test_settings.moc"
