// The module `tavri`. Every object an extension holds is a handle that checks, on each use, that
// it runs on the GUI thread and that its widget or window still exists; a wrong use raises a
// Python exception in the extension, never touches a dangling widget.
#include "tavrimodule.h"

#include "defaults.h"
#include "editortab.h"
#include "extensionclock.h"
#include "extensionhost.h"
#include "extensionpage.h"
#include "linepieces.h"
#include "pythonsupport.h"
#include "texts.h"
#include "windowface.h"

#include <pybind11/embed.h>
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <memory>
#include <optional>

namespace tavri::ext {

namespace {

// Sets the interpreter's error indicator and throws; error_already_set picks that error up, and
// pybind11 hands it to the calling Python code as an ordinary exception. Nothing after a call to
// this runs, so the checks below need no return.
[[noreturn]] void raise_error(PyObject* type, const std::string& message)
{
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// What a handle holds: the host (gone with the window), the extension's name and one widget.
template <class W>
struct Handle {
    // A QPointer turns null when its object is destroyed. The handle therefore owns neither host
    // nor widget: dropping it in Python leaves the widget on the page, and keeping it after a
    // reload only makes live() raise.
    QPointer<ExtensionHost> host;
    QString extension;
    QPointer<W> widget;

    // Each use of the widget goes through here. The thread is checked first, since the pointers
    // may change on the GUI thread while another one reads them. `what` only words the message:
    // "label" gives "the label is gone".
    W* live(const char* what = "widget") const
    {
        require_gui_thread();
        if (!host || !widget)
            raise_error(PyExc_RuntimeError, std::string("the ") + what + " is gone");
        return widget.data();
    }
    // Runs `callback` on behalf of the extension, with its exceptions reported. A callback that
    // sets its own widget (a text view's on_change writing the text) is not called again from
    // inside itself, which would recurse until the stack ran out.
    template <class... Args>
    std::function<void(Args...)> slot(py::object callback) const
    {
        // The lambda captures copies, not `this`: the handle that made it is a local of the add_
        // functions and is gone when the signal comes.
        QPointer<ExtensionHost> owner = host;
        const QString name = extension;
        // Shared, because std::function is copied into the connection and each copy must see the
        // same flag. Every call of slot() makes a new one, so one widget's callback may still set
        // off another's.
        auto running = std::make_shared<bool>(false);
        return [owner, name, callback, running](Args... args) {
            if (!owner || *running)
                return;
            *running = true;
            owner->guard(name, [&] { callback(args...); });
            *running = false;
        };
    }
};

using LabelHandle = Handle<QLabel>;
using ButtonHandle = Handle<QPushButton>;
using LineHandle = Handle<QLineEdit>;
using TextHandle = Handle<QPlainTextEdit>;
using ListHandle = Handle<QListWidget>;
using PageHandle = Handle<ExtensionPage>;

// The counterpart of Handle for the whole window: it has no widget, so it is valid as long as the
// host is. window() and editor() both pass through live(), which gives the functions built on them
// the same checks.
struct IdeHandle {
    QPointer<ExtensionHost> host;
    QString extension;

    ExtensionHost* live() const
    {
        require_gui_thread();
        if (!host)
            raise_error(PyExc_RuntimeError, "the window is gone");
        return host.data();
    }
    WindowFace* window() const { return live()->window(); }
    // For calls that make no sense without a tab: it raises where there is none. Functions that
    // answer None instead ask current_editor() themselves.
    EditorTab* editor() const
    {
        EditorTab* tab = window()->current_editor();
        if (!tab)
            raise_error(PyExc_RuntimeError, "no editor tab is current");
        return tab;
    }
};

// Called before a widget is created or a callback stored, so a wrong argument raises TypeError in
// the extension's own call and leaves the page as it was, instead of failing later when the signal
// comes.
void check_callable(const py::object& callback, bool none_allowed)
{
    if ((none_allowed && callback.is_none()) || PyCallable_Check(callback.ptr()))
        return;
    raise_error(PyExc_TypeError, "the callback must be callable");
}

// Puts a new widget on the page and wraps it for Python. add_widget makes the page its parent, and
// so its owner; the handle takes over the page's host and extension name, under which slot() later
// runs the callbacks.
template <class W>
Handle<W> element(const PageHandle& page, W* widget, bool grow = false)
{
    page.live("page")->add_widget(widget, grow);
    return Handle<W>{page.host, page.extension, widget};
}

// The property functions call live() on every access and keep no widget pointer between calls, so
// a handle stored by the extension is checked anew each time.
void bind_elements(py::module_& m)
{
    py::class_<LabelHandle>(m, "Label", "A line of text on a page.")
        .def_property(
            "text", [](const LabelHandle& h) { return to_std(h.live("label")->text()); },
            [](const LabelHandle& h, const std::string& text) { h.live("label")->setText(to_qstring(text)); });

    // `click` runs the callback before it returns, as the signal is delivered directly; on a
    // disabled button it does nothing.
    py::class_<ButtonHandle>(m, "Button", "A push button; its callback is called with no arguments.")
        .def_property(
            "text", [](const ButtonHandle& h) { return to_std(h.live("button")->text()); },
            [](const ButtonHandle& h, const std::string& text) { h.live("button")->setText(to_qstring(text)); })
        .def_property(
            "enabled", [](const ButtonHandle& h) { return h.live("button")->isEnabled(); },
            [](const ButtonHandle& h, bool on) { h.live("button")->setEnabled(on); })
        .def("click", [](const ButtonHandle& h) { h.live("button")->click(); });

    // Setting `text` does not call on_enter, which hangs on the Return key's signal and not on
    // changes of the text.
    py::class_<LineHandle>(m, "LineField", "A single-line field; on_enter(text) is called on Return.")
        .def_property(
            "text", [](const LineHandle& h) { return to_std(h.live("field")->text()); },
            [](const LineHandle& h, const std::string& text) { h.live("field")->setText(to_qstring(text)); })
        .def_property(
            "placeholder", [](const LineHandle& h) { return to_std(h.live("field")->placeholderText()); },
            [](const LineHandle& h, const std::string& text) {
                h.live("field")->setPlaceholderText(to_qstring(text));
            });

    py::class_<TextHandle>(m, "TextView", "A multi-line text; on_change() is called after every change.")
        .def_property(
            "text", [](const TextHandle& h) { return to_std(h.live("text view")->toPlainText()); },
            [](const TextHandle& h, const std::string& text) {
                // This emits textChanged, so on_change also runs for text the extension sets
                // itself, unless it is set from inside on_change, where the flag in slot() stops
                // it. A read-only view takes the text too: that state only holds back the user.
                h.live("text view")->setPlainText(to_qstring(text));
            })
        .def_property(
            "read_only", [](const TextHandle& h) { return h.live("text view")->isReadOnly(); },
            [](const TextHandle& h, bool on) { h.live("text view")->setReadOnly(on); });

    py::class_<ListHandle>(m, "ListView", "A list of lines; on_click(index, text) is called on a click.")
        .def_property(
            "items",
            [](const ListHandle& h) {
                std::vector<std::string> items;
                QListWidget* list = h.live("list");
                for (int i = 0; i < list->count(); ++i)
                    items.push_back(to_std(list->item(i)->text()));
                return items;
            },
            [](const ListHandle& h, const std::vector<std::string>& items) {
                QListWidget* list = h.live("list");
                // The current row goes with the old items, so an extension that wants to restore
                // it must read `current` before it assigns `items`.
                list->clear();
                for (const std::string& item : items)
                    list->addItem(to_qstring(item));
            })
        .def_property(
            "current", [](const ListHandle& h) { return h.live("list")->currentRow(); },
            [](const ListHandle& h, int row) {
                QListWidget* list = h.live("list");
                // -1 is allowed here: it is what `current` reads when no row is chosen, and
                // setting it clears the choice. With three items, -1 to 2 pass and 3 raises
                // IndexError.
                if (row < -1 || row >= list->count())
                    raise_error(PyExc_IndexError, "no item has that index");
                list->setCurrentRow(row);
            })
        .def(
            "click",
            [](const ListHandle& h, int row) {
                QListWidget* list = h.live("list");
                // Here -1 is refused, since there must be an item to click: item() gives null
                // outside the range, and the add_list connection reads the item's text.
                if (row < 0 || row >= list->count())
                    raise_error(PyExc_IndexError, "no item has that index");
                // Emitting the signal runs on_click as a mouse click would, before this call
                // returns, but does not move the current row. Called from inside the same list's
                // on_click, it is dropped by the flag in slot().
                Q_EMIT list->itemClicked(list->item(row));
            },
            py::arg("index"));
}

void bind_page(py::module_& m)
{
    py::class_<PageHandle>(m, "Page", "A page of the extension panel; its widgets run top to bottom.")
        .def_property(
            "title",
            [](const PageHandle& h) {
                // live() must come before h.host is used below, because it also checks the host.
                // The tab is looked up by its page each time, as its index shifts when other tabs
                // are removed.
                ExtensionPage* page = h.live("page");
                QTabWidget* panel = h.host->window()->extension_panel();
                return to_std(panel->tabText(panel->indexOf(page)));
            },
            [](const PageHandle& h, const std::string& title) {
                ExtensionPage* page = h.live("page");
                QTabWidget* panel = h.host->window()->extension_panel();
                panel->setTabText(panel->indexOf(page), to_qstring(title));
            })
        .def_property(
            "select_language", [](const PageHandle& h) { return h.live("page")->language_callback; },
            [](const PageHandle& h, py::object callback) {
                ExtensionPage* page = h.live("page");
                check_callable(callback, true);
                // None takes the hook away again. Setting a callback does not call it; that
                // happens when ExtensionPage::select_language next runs.
                page->language_callback = callback;
            })
        .def(
            "add_label",
            [](const PageHandle& h, const std::string& text) {
                // element() checks the page again, but the label must not be created before the
                // first check: it has no parent until then, and an exception would leak it.
                h.live("page");
                auto label = new QLabel(to_qstring(text));
                label->setWordWrap(true);
                return element(h, label);
            },
            py::arg("text") = "")
        .def(
            "add_button",
            [](const PageHandle& h, const std::string& text, py::object callback) {
                h.live("page");
                // A button must have a callback, so None is refused; for the other widgets it is
                // optional.
                check_callable(callback, false);
                auto button = new QPushButton(to_qstring(text));
                const ButtonHandle handle = element(h, button);
                // With the button as context the connection ends when the button is destroyed, and
                // the callable is released with it. The signal's checked flag is dropped, because
                // slot<>() takes no arguments.
                QObject::connect(button, &QPushButton::clicked, button, handle.slot<>(callback));
                return handle;
            },
            py::arg("text"), py::arg("callback"))
        .def(
            "add_line",
            [](const PageHandle& h, const std::string& text, py::object on_enter) {
                h.live("page");
                check_callable(on_enter, true);
                auto field = new QLineEdit(to_qstring(text));
                const LineHandle handle = element(h, field);
                if (!on_enter.is_none()) {
                    // returnPressed carries no text, so the lambda reads the field when Return is
                    // pressed and passes that on.
                    auto call = handle.slot<std::string>(on_enter);
                    QObject::connect(field, &QLineEdit::returnPressed, field,
                                     [field, call] { call(to_std(field->text())); });
                }
                return handle;
            },
            py::arg("text") = "", py::arg("on_enter") = py::none())
        .def(
            "add_text",
            [](const PageHandle& h, const std::string& text, bool read_only, py::object on_change) {
                h.live("page");
                check_callable(on_change, true);
                // The first text is set before on_change is connected below, so creating the view
                // does not call it.
                auto view = new QPlainTextEdit(to_qstring(text));
                view->setReadOnly(read_only);
                const TextHandle handle = element(h, view, true);
                if (!on_change.is_none())
                    QObject::connect(view, &QPlainTextEdit::textChanged, view, handle.slot<>(on_change));
                return handle;
            },
            py::arg("text") = "", py::arg("read_only") = false, py::arg("on_change") = py::none())
        .def(
            "add_list",
            [](const PageHandle& h, const std::vector<std::string>& items, py::object on_click) {
                h.live("page");
                check_callable(on_click, true);
                auto list = new QListWidget;
                for (const std::string& item : items)
                    list->addItem(to_qstring(item));
                const ListHandle handle = element(h, list, true);
                if (!on_click.is_none()) {
                    auto call = handle.slot<int, std::string>(on_click);
                    // The row is looked up at the click, so it stays right after `items` was
                    // replaced. Index and text are copied before the callback runs, which may
                    // itself clear the list and delete the item.
                    QObject::connect(list, &QListWidget::itemClicked, list, [list, call](QListWidgetItem* item) {
                        call(list->row(item), to_std(item->text()));
                    });
                }
                return handle;
            },
            py::arg("items") = std::vector<std::string>(), py::arg("on_click") = py::none());
}

// Turns an empty path into None, so that Python code can tell "no file" from a path without
// comparing strings.
std::optional<std::string> optional_path(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return to_std(path);
}

// The four on_tab_ functions end here. The callback is stored under the extension's name, and None
// is refused.
void subscribe(const IdeHandle& h, ExtensionHost::Event event, py::object callback)
{
    ExtensionHost* host = h.live();
    check_callable(callback, false);
    host->subscribe(event, h.extension, std::move(callback));
}

void bind_ide(py::module_& m)
{
    py::class_<IdeHandle>(m, "Ide", "The main window as one extension sees it.")
        .def_property_readonly("name", [](const IdeHandle& h) { return to_std(h.extension); })
        .def(
            "add_page",
            [](const IdeHandle& h, const std::string& title) {
                ExtensionHost* host = h.live();
                // Created without a parent; addTab below gives it to the panel, which owns it from
                // then on.
                auto page = new ExtensionPage(host, h.extension);
                QTabWidget* panel = host->window()->extension_panel();
                panel->addTab(page, to_qstring(title));
                // A page added after start-up (from a callback) shows the panel too.
                host->window()->show_extension_panel();
                return PageHandle{host, h.extension, page};
            },
            py::arg("title"))
        .def(
            "open_file",
            [](const IdeHandle& h, const std::string& path) {
                WindowFace* window = h.window();
                const QString file = to_qstring(path);
                // False for a folder as well as for a missing file, so both raise
                // FileNotFoundError and no tab is opened. A relative path is taken from the
                // program's working folder.
                if (!QFileInfo(file).isFile())
                    raise_error(PyExc_FileNotFoundError, "no such file: " + path);
                // Opening may ask the user (a rule file's maker, a large file): not the extension's time.
                ProgramCall unbounded;
                window->add_tab(file);
            },
            py::arg("path"))
        .def(
            "go_to_line",
            [](const IdeHandle& h, int line) {
                EditorTab* tab = h.editor();
                if (line < 1 || line > tavri::line_count(*tab->document()))
                    raise_error(PyExc_ValueError, "the current file has no line " + std::to_string(line));
                // A cursor made from a block stands at its start with nothing selected, so an
                // earlier selection is lost. It must be set before centerCursor, which scrolls to
                // wherever the caret is.
                tab->setTextCursor(QTextCursor(tavri::line_block(*tab->document(), line - 1)));
                tab->centerCursor();
                tab->setFocus();
            },
            py::arg("line"))
        .def("current_file",
             [](const IdeHandle& h) {
                 // None has two causes here: no tab is current, or the tab has no file.
                 EditorTab* tab = h.window()->current_editor();
                 return tab ? optional_path(tab->file) : std::nullopt;
             })
        .def("current_length",
             [](const IdeHandle& h) -> std::optional<long long> {
                 // None means that there is no text to measure, while an empty file gives 0.
                 EditorTab* tab = h.window()->current_editor();
                 // Cheap, unlike the text: lets an extension pass over a large file.
                 if (!tab || tab->is_undecodable() || tab->is_loading())
                     return std::nullopt;
                 return tavri::text_length(*tab->document());
             })
        .def("current_text",
             [](const IdeHandle& h) -> std::optional<std::string> {
                 EditorTab* tab = h.window()->current_editor();
                 // A file still loading has no text to give yet; its tab-opened callback follows.
                 if (!tab || tab->is_undecodable() || tab->is_loading())
                     return std::nullopt;
                 return to_std(tab->document_text());
             })
        .def(
            "insert_text",
            [](const IdeHandle& h, const std::string& text) {
                EditorTab* tab = h.editor();
                // Asked here because Qt's read-only state holds back typing, not edits that code
                // makes through a text cursor.
                if (tab->is_undecodable() || tab->isReadOnly())
                    raise_error(PyExc_RuntimeError, "the current tab cannot be edited");
                tab->insert_at_caret(to_qstring(text));
            },
            py::arg("text"))
        .def("open_files",
             [](const IdeHandle& h) {
                 std::vector<std::string> files;
                 // A tab without a file gives an empty string in this list, where current_file
                 // gives None.
                 for (EditorTab* tab : h.window()->all_editors())
                     files.push_back(to_std(tab->file));
                 return files;
             })
        .def("project_folder",
             [](const IdeHandle& h) {
                 WindowFace* window = h.window();
                 // Both no folder and an empty one reach Python as None.
                 const std::optional<QString> folder = window->project_folder();
                 return folder ? optional_path(*folder) : std::nullopt;
             })
        .def(
            "status", [](const IdeHandle& h, const std::string& text) { h.window()->show_status(to_qstring(text)); },
            py::arg("text"))
        .def("language", [](const IdeHandle& h) {
            // Called only for its checks: the language does not come from the window, but a stale
            // handle or a wrong thread must raise here as everywhere else.
            h.live();
            return to_std(tavri::current_language());
        })
        .def("config_folder", [](const IdeHandle& h) {
            h.live();
            return to_std(tavri::CONFIG_PATH());
        })
        .def(
            "call_later",
            [](const IdeHandle& h, int milliseconds, py::object callback) {
                ExtensionHost* host = h.live();
                check_callable(callback, false);
                // Zero is allowed: the callback then runs once control is back in the event loop,
                // not inside call_later.
                if (milliseconds < 0)
                    raise_error(PyExc_ValueError, "the delay must not be negative");
                const QString name = h.extension;
                // The host is the timer's context, so a call still waiting when a reload deletes
                // the host is dropped. That is why the lambda may hold the plain pointer; the name
                // is copied because the handle may be gone by then.
                QTimer::singleShot(milliseconds, host, [host, name, callback] {
                    host->guard(name, [&] { callback(); });
                });
            },
            py::arg("milliseconds"), py::arg("callback"))
        .def(
            "on_tab_opened", [](const IdeHandle& h, py::object f) { subscribe(h, ExtensionHost::Event::Opened, f); },
            py::arg("callback"))
        .def(
            "on_tab_saved", [](const IdeHandle& h, py::object f) { subscribe(h, ExtensionHost::Event::Saved, f); },
            py::arg("callback"))
        .def(
            "on_tab_changed", [](const IdeHandle& h, py::object f) { subscribe(h, ExtensionHost::Event::Changed, f); },
            py::arg("callback"))
        .def(
            "on_tab_edited", [](const IdeHandle& h, py::object f) { subscribe(h, ExtensionHost::Event::Edited, f); },
            py::arg("callback"));
}

}  // namespace

// Empty on purpose: a reference to it makes the linker take this object file out of a static
// library, and with it the module's registration at the end.
void link_tavri_module() {}

py::object make_ide(ExtensionHost* host, const QString& name)
{
    // The import runs the module's body, which registers IdeHandle with pybind11; without it the
    // cast below would fail for an unknown type. Later imports find the module already loaded.
    py::module_::import("tavri");
    return py::cast(IdeHandle{host, name});
}

}  // namespace tavri::ext

// The macro adds the module to the interpreter's built-in ones during static initialisation, which
// has to happen before the interpreter starts. The body runs at the first import.
PYBIND11_EMBEDDED_MODULE(tavri, m)
{
    m.doc() = "What a Tavri extension can do: pages in the side panel and the main window's editor tabs.";
    // The element types are bound before the page that returns them, and the page before the
    // window, so that the generated signatures show their Python names.
    tavri::ext::bind_elements(m);
    tavri::ext::bind_page(m);
    tavri::ext::bind_ide(m);
}
