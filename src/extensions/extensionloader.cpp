#include "extensionloader.h"
#include "paths.h"

#include "defaults.h"
#include "extensionclock.h"
#include "extensionenv.h"
#include "fileops.h"
#include "functions.h"
#include "pythonsupport.h"
#include "startrecord.h"
#include "tavrimodule.h"
#include "texts.h"

#include <pybind11/embed.h>
#include <marshal.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <map>
#include <thread>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace tavri::ext {

namespace {

bool started = false;
QString start_error;
QList<Extension>& registry()
{
    static QList<Extension> entries;
    return entries;
}
// Never destroyed: the interpreter outlives every static destructor's chance to hold it.
std::map<QString, py::object>& entry_points()
{
    static auto* points = new std::map<QString, py::object>;
    return *points;
}

// A kept copy of the helpers' code is a few kilobytes; anything larger is not one.
constexpr qint64 LARGEST_KEPT_HELPERS = 1 << 20;

// The loader's Python side, kept in a namespace of its own.
const char* const helper_source = R"PY(
import sys

ours = set()

def load(name, path):
    # importlib.util re-exports these two; importing it costs ~8 ms of start-up (contextlib,
    # collections, functools), so they are taken from where they live, under the names the
    # interpreter loaded them by (the package "importlib" would import "warnings" first).
    try:
        from _frozen_importlib_external import spec_from_file_location
        from _frozen_importlib import module_from_spec
    except ImportError:
        from importlib.util import spec_from_file_location, module_from_spec
    located = spec_from_file_location(name, path)
    if located is None or located.loader is None:
        raise ImportError("cannot load " + path)
    module = module_from_spec(located)
    previous = sys.modules.get(name)
    sys.modules[name] = module
    try:
        code = compiled_ahead(path)
        if code is None:
            located.loader.exec_module(module)
        else:
            exec(code, module.__dict__)
    except BaseException:
        if previous is None:
            sys.modules.pop(name, None)
        else:
            sys.modules[name] = previous
        raise
    ours.add(name)
    return module

# Extension files compiled on the worker thread while the window is built, by path: the file's
# size and change time when it was read, and its code. Compiling runs none of a file's code.
compiled = {}
# Larger files are compiled when loaded, where the time limit bounds it.
COMPILE_AHEAD_LARGEST = 256 * 1024
def cache_header(path, stat):
    """What a cached file starts with: Python's bytecode version, the source's change time and
    size, and its path, so it serves only the file as it was compiled."""
    import os
    try:
        from _frozen_importlib_external import MAGIC_NUMBER
    except ImportError:
        from importlib.util import MAGIC_NUMBER
    return (MAGIC_NUMBER + stat.st_mtime_ns.to_bytes(8, "little", signed=True)
            + stat.st_size.to_bytes(8, "little") + os.fsencode(path) + b"\0")
def cached_code(header, cache_file):
    import marshal
    try:
        with open(cache_file, "rb") as cached:
            data = cached.read()
        return marshal.loads(data[len(header):]) if data.startswith(header) else None
    except Exception:
        return None
def store_code(header, code, cache_file):
    """Whole or not at all: written beside, then renamed over."""
    import marshal, os
    partial = "%s.%d.tmp" % (cache_file, os.getpid())
    try:
        os.makedirs(os.path.dirname(cache_file), mode=0o700, exist_ok=True)
        with open(partial, "wb") as cached:
            cached.write(header + marshal.dumps(code))
        os.replace(partial, cache_file)
    except OSError:
        try:
            os.unlink(partial)
        except OSError:
            pass
def compile_ahead(files):
    """`files` holds (source, cache file) pairs; a cache file of None keeps nothing."""
    import os
    for path, cache_file in files:
        try:
            with open(path, "rb") as source_file:
                stat = os.fstat(source_file.fileno())
                if stat.st_size > COMPILE_AHEAD_LARGEST:
                    continue
                header = cache_header(path, stat) if cache_file else None
                code = cached_code(header, cache_file) if header else None
                if code is None:
                    code = compile(source_file.read(), path, "exec", dont_inherit=True)
                    if header:
                        store_code(header, code, cache_file)
            compiled[path] = ((stat.st_mtime_ns, stat.st_size), code)
        except BaseException:
            # Compiled again when loaded, which reports what fails.
            pass
def compiled_ahead(path):
    """The code compiled ahead for `path`, if the file has not changed since; None otherwise."""
    entry = compiled.pop(path, None)
    if entry is None:
        return None
    import os
    try:
        stat = os.stat(path)
    except OSError:
        return None
    return entry[1] if entry[0] == (stat.st_mtime_ns, stat.st_size) else None
def warm():
    # What loading the first extension would otherwise do on the window's thread: the loader's
    # own imports, "os" (which most extensions import), and "_signal", whose handler the window's
    # thread sets (only setting it must happen there). Extensions' code comes compiled ahead: a
    # start needs the compiler only for a file changed since the last.
    import os
    import _frozen_importlib_external
    import _signal

def taken(name, path):
    """The name of a module that the program or Python provides, or one already imported
    from another file; None when the name is free, else the module already holding it."""
    if name == "tavri" or name in sys.builtin_module_names or name in sys.stdlib_module_names:
        return True
    module = sys.modules.get(name)
    if module is None or name in ours:
        return False
    import os
    known = getattr(module, "__file__", None)
    try:
        return not (known and os.path.samefile(known, path))
    except OSError:
        return True

def describe(error, trace):
    import os, traceback
    if isinstance(error, SyntaxError):
        lines = "".join(traceback.format_exception_only(type(error), error)).strip().splitlines()
        text = lines[-1] if lines else "SyntaxError"
    else:
        message = str(error).strip().splitlines()
        text = type(error).__name__ + (": " + message[0] if message else "")
    place = None
    if isinstance(error, SyntaxError) and error.filename:
        place = "%s, line %s" % (os.path.basename(error.filename), error.lineno)
    else:
        frames = traceback.extract_tb(trace if trace is not None else error.__traceback__)
        if frames:
            place = "%s, line %s" % (os.path.basename(frames[-1].filename), frames[-1].lineno)
    return text + (" (%s)" % place if place else "")
)PY";

// What a kept copy of the helpers' code starts with: Python's bytecode version and the digest of
// their source, so it serves only this interpreter and these helpers.
QByteArray helper_code_header()
{
    QByteArray header(4, '\0');
    qToLittleEndian<quint32>(quint32(PyImport_GetMagicNumber()), header.data());
    return header + QCryptographicHash::hash(QByteArray(helper_source), QCryptographicHash::Sha256);
}

// The helpers kept compiled in the cache folder; null when none is kept or it does not serve.
py::object kept_helper_code(const QString& file, const QByteArray& header)
{
    QFile kept(file);
    if (!kept.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = kept.read(LARGEST_KEPT_HELPERS);
    if (!data.startsWith(header))
        return {};
    auto code = py::reinterpret_steal<py::object>(
        PyMarshal_ReadObjectFromString(data.constData() + header.size(), data.size() - header.size()));
    if (!code || !PyCode_Check(code.ptr())) {
        PyErr_Clear();
        return {};
    }
    return code;
}

// The helpers' code. Compiled once and kept beside the extensions' compiled code, so that a start
// runs no compiler: its first use and the helpers cost the interpreter's worker about 4 ms, which
// the window then waited for.
py::object helper_code()
{
    const QString cache = bytecode_cache_folder();
    const QString file = cache.isEmpty() ? QString() : tavri::join_path(cache, QStringLiteral("loader.pyc"));
    const QByteArray header = helper_code_header();
    if (!file.isEmpty())
        if (py::object code = kept_helper_code(file, header))
            return code;
    auto code = py::reinterpret_steal<py::object>(Py_CompileString(helper_source, "<tavri loader>", Py_file_input));
    if (!code)
        throw py::error_already_set();
    auto bytes = py::reinterpret_steal<py::object>(PyMarshal_WriteObjectToString(code.ptr(), Py_MARSHAL_VERSION));
    if (!bytes) {
        PyErr_Clear();
    } else if (!file.isEmpty() && QDir().mkpath(cache)) {
        // Nothing is lost when it cannot be kept: the next start compiles again.
        tavri::write_private_file(file, header + QByteArray(PyBytes_AS_STRING(bytes.ptr()), PyBytes_GET_SIZE(bytes.ptr())));
    }
    return code;
}

py::dict& helpers()
{
    static auto* space = [] {
        auto* dict = new py::dict();
        (*dict)["__builtins__"] = py::module_::import("builtins");
        const py::object code = helper_code();
        auto ran = py::reinterpret_steal<py::object>(PyEval_EvalCode(code.ptr(), dict->ptr(), dict->ptr()));
        if (!ran)
            throw py::error_already_set();
        return dict;
    }();
    return *space;
}

enum class Outcome { Loaded, Skipped, Failed };

// Loads one file. A file that cannot be found or imported (its own import of a missing module
// included) is skipped; so is a user file without `main`. Other failures are kept with reasons.
Outcome load_one(const QString& name, const QString& file, bool builtin, py::object* main, QString* failure)
{
    try {
        const py::object taken = helpers()["taken"](to_std(name), to_std(file));
        if (taken.cast<bool>()) {
            *failure = QStringLiteral("The name \"%1\" is that of a module the program or Python provides").arg(name);
            return Outcome::Failed;
        }
        // The extension's own code runs here: bounded, and recorded until the window is up.
        start_record::entering(name, !builtin);
        py::object module;
        try {
            ExtensionCall bounded;
            module = helpers()["load"](to_std(name), to_std(file));
        } catch (...) {
            start_record::left_extension();
            throw;
        }
        start_record::left_extension();
        if (!py::hasattr(module, "main") || !PyCallable_Check(module.attr("main").ptr())) {
            if (!builtin)
                return Outcome::Skipped;
            *failure = QStringLiteral("It has no main");
            return Outcome::Failed;
        }
        *main = module.attr("main");
        return Outcome::Loaded;
    } catch (py::error_already_set& error) {
        if (error.matches(PyExc_ImportError))
            return Outcome::Skipped;
        *failure = describe(error);
        return Outcome::Failed;
    } catch (const std::exception& error) {
        *failure = QString::fromUtf8(error.what());
        return Outcome::Failed;
    }
}

// With `not_loaded` set, every file is listed with that reason and none is loaded.
void load_pass(const QString& folder, bool builtin, const QString& not_loaded = {})
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& file_name : names) {
        if (!file_name.endsWith(QLatin1String(".py")))
            continue;
        const QString name = file_name.chopped(3);
        const QString file = tavri::join_path(folder, file_name);
        py::object main;
        Extension entry{name, file, {}, !builtin, not_loaded};
        if (entry.skipped.isEmpty() && start_record::skipped().contains(name))
            entry.skipped = skipped_after_failed_start();
        if (entry.skipped.isEmpty() && load_one(name, file, builtin, &main, &entry.failure) == Outcome::Skipped)
            continue;
        // A user extension of a built-in's name takes the built-in's place.
        auto& entries = registry();
        auto same = std::find_if(entries.begin(), entries.end(), [&](const Extension& e) { return e.name == name; });
        if (same == entries.end())
            entries.append(entry);
        else
            *same = entry;
        if (!not_loaded.isEmpty())
            continue;
        entry_points()[name] = entry.failure.isEmpty() && entry.skipped.isEmpty() ? main : py::none();
    }
}

// The file of the Python library this program runs on: the shared library it loaded, or the
// program itself when Python is linked in statically.
QString loaded_python_library()
{
#if !defined(_WIN32)
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Py_InitializeFromConfig), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
#endif
    return {};
}

}  // namespace

QString python_home_for_library(const QString& library, const QString& version)
{
    if (library.isEmpty())
        return {};
    // The library lies in the home's lib folder, or one deeper on multiarch systems
    // (/usr/lib/x86_64-linux-gnu); its standard library is lib/pythonX.Y under the home.
    QStringList starts{QFileInfo(library).absolutePath()};
    const QString canonical = QFileInfo(library).canonicalPath();
    if (!canonical.isEmpty() && canonical != starts.first())
        starts.append(canonical);
    for (const QString& start : starts) {
        QDir folder(start);
        for (int level = 0; level < 3; ++level) {
            if (QFileInfo(folder.filePath(QStringLiteral("lib/python%1/os.py").arg(version))).isFile())
                return folder.absolutePath();
            if (!folder.cdUp())
                break;
        }
    }
    return {};
}

QString bytecode_cache_folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : tavri::join_path(cache, QStringLiteral("tavri/extensions"));
}

QString bytecode_cache_file(const QString& folder, const QString& source)
{
    const QByteArray digest = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return tavri::join_path(folder, QString::fromLatin1(digest) + QStringLiteral(".pyc"));
}

QString python_home()
{
    const QString version = QStringLiteral("%1.%2").arg(PY_MAJOR_VERSION).arg(PY_MINOR_VERSION);
    QString home = python_home_for_library(loaded_python_library(), version);
#ifdef TAVRI_PYTHON_LIBRARY
    // Linked statically: the library the build was configured with.
    if (home.isEmpty())
        home = python_home_for_library(QStringLiteral(TAVRI_PYTHON_LIBRARY), version);
#endif
    return home;
}

namespace {

// The interpreter itself, on the calling thread, which holds Python's lock afterwards. False,
// with start_error set, when it cannot start.
bool initialize_runtime()
{
    link_tavri_module();
    try {
        PyConfig config;
        PyConfig_InitIsolatedConfig(&config);
        config.site_import = 0;
        config.install_signal_handlers = 0;
        config.parse_argv = 0;
        // No __pycache__ beside the extensions: the bundled ones sit in the program's folder,
        // where a run as root would leave files that uninstalling cannot remove.
        config.write_bytecode = 0;
        // Python would find its standard library from the first "python3" on PATH, which may
        // be another installation than the library linked (a user-installed Python beside the
        // system's): its compiled modules then fail to import. The home follows the library.
        const QString home = python_home();
        if (!home.isEmpty()) {
            const std::wstring wide = home.toStdWString();
            const PyStatus status = PyConfig_SetString(&config, &config.home, wide.c_str());
            if (PyStatus_Exception(status)) {
                PyConfig_Clear(&config);
                throw std::runtime_error(status.err_msg ? status.err_msg : "the home cannot be set");
            }
        }
        py::initialize_interpreter(&config, 0, nullptr, false);
        return true;
    } catch (const std::exception& failure) {
        start_error = QStringLiteral("Python could not start: %1").arg(QString::fromUtf8(failure.what()));
        return false;
    }
}

// What start-up started on a worker thread, and the folders whose passes wait for it. Never
// destroyed: the thread is joined before the program leaves main.
struct Background {
    std::thread thread;
    bool active = false;
    bool runtime_ready = false;
    PyThreadState* state = nullptr;
    bool passes_pending = false;
    QString builtin_folder;
    QString user_folder;
};
Background& background()
{
    static auto* state = new Background;
    return *state;
}

// Starts the interpreter on a worker thread, so that it comes up while the application and the
// window are built. The extensions' own code never runs there: the passes run on the window's
// thread when the registry is first read (finish_start), bounded as always.
// The extension files of `folders`, as the loader's passes list them, each with the file its
// compiled code is kept in between starts (none where the user has no cache folder).
py::list extension_files(const QStringList& folders)
{
    const QString cache = bytecode_cache_folder();
    py::list files;
    for (const QString& folder : folders)
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted))
            if (name.endsWith(QLatin1String(".py"))) {
                const QString path = tavri::join_path(folder, name);
                const py::object cached =
                    cache.isEmpty() ? py::object(py::none()) : py::object(py::str(to_std(bytecode_cache_file(cache, path))));
                files.append(py::make_tuple(py::str(to_std(path)), cached));
            }
    return files;
}

bool start_in_background(const QStringList& extension_folders)
{
    // The thread that pre-initializes Python is the one where it runs signal handlers, which the
    // interruption of overrunning extension code relies on: the window's thread.
    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    if (PyStatus_Exception(Py_PreInitialize(&preconfig)))
        return false;
    Background& state = background();
    state.active = true;
    state.thread = std::thread([&state, extension_folders] {
        if (!initialize_runtime())
            return;
        // The loader's helpers, which the window's thread needs next, with what they and the
        // program's own module cost the first time. None of the extensions' code runs here.
        try {
            helpers()["warm"]();
            py::module_::import("tavri");
            helpers()["compile_ahead"](extension_files(extension_folders));
        } catch (const std::exception&) {
            // Tried again on the window's thread, which reports what fails.
        }
        state.runtime_ready = true;
        state.state = PyEval_SaveThread();
    });
    return true;
}

void install_interrupt_or_fail()
{
    try {
        install_interrupt();
        started = true;
    } catch (const std::exception& failure) {
        start_error = QStringLiteral("Python could not start: %1").arg(QString::fromUtf8(failure.what()));
    }
}

// Joins the worker: the window's thread takes Python over, then the passes run.
void finish_start()
{
    Background& state = background();
    if (state.active) {
        state.active = false;
        if (state.thread.joinable())
            state.thread.join();
        if (state.runtime_ready) {
            PyGILState_Ensure();
            PyThreadState_Clear(state.state);
            PyThreadState_Delete(state.state);
            install_interrupt_or_fail();
        }
    }
    if (std::exchange(state.passes_pending, false))
        load_extensions(state.builtin_folder, state.user_folder);
}

}  // namespace

bool start_python(QString* error)
{
    finish_start();
    if (!started && start_error.isEmpty() && initialize_runtime())
        install_interrupt_or_fail();
    if (!started && error)
        *error = start_error;
    return started;
}

bool python_started()
{
    return started;
}

QString python_error()
{
    finish_start();
    return start_error;
}

namespace {
// What the last load read, for a reload.
QString last_builtin_folder;
QString last_user_folder;
QString last_not_loaded;
QString environment_problem;
}  // namespace

void load_extensions(const QString& builtin_folder, const QString& user_folder, const QString& not_loaded)
{
    last_builtin_folder = builtin_folder;
    last_user_folder = user_folder;
    last_not_loaded = not_loaded;
    environment_problem.clear();
    registry().clear();
    entry_points().clear();
    if (!not_loaded.isEmpty()) {
        load_pass(builtin_folder, true, not_loaded);
        load_pass(user_folder, false, not_loaded);
        return;
    }
    if (!start_python())
        return;
    try {
        // 1. Built-in pass.
        load_pass(builtin_folder, true);
        // 2-3. The user folder, created when missing; its own modules importable after the
        // standard library's, so a file there never hides a module of Python's.
        QDir().mkpath(user_folder);
        py::list path = py::module_::import("sys").attr("path");
        const py::str folder(to_std(user_folder));
        if (!path.contains(folder))
            path.append(folder);
        // The environment the settings name, after the user folder, and checked again: it may
        // have gone since it was chosen. One that fails leaves none on the path.
        const QString code = current_language();
        environment_problem = use_environment(stored_environment(), code);
        if (!environment_problem.isEmpty())
            use_environment({}, code);
        // 4. User pass.
        load_pass(user_folder, false);
    } catch (const std::exception& failure) {
        start_error = QStringLiteral("Extensions could not be loaded: %1").arg(QString::fromUtf8(failure.what()));
    }
}

void load_extensions(const QString& not_loaded)
{
    load_extensions(resource_path(QStringLiteral("extensions")), config_item(QStringLiteral("extensions")), not_loaded);
}

StartLoad::~StartLoad()
{
    // A start that ends before its window read the registry (a later start handing its files
    // over) still waits for the worker rather than leave with it half way through Python.
    Background& state = background();
    if (state.active) {
        state.passes_pending = false;
        finish_start();
    }
    start_record::finish();
}

StartLoad load_extensions_at_start(const QStringList& arguments)
{
    if (arguments.contains(QLatin1String(NO_EXTENSIONS_OPTION))) {
        load_extensions(QStringLiteral("Not loaded: Tavri was started with %1").arg(QLatin1String(NO_EXTENSIONS_OPTION)));
        return {};
    }
    start_record::begin_record(CONFIG_PATH());
    const QString builtin_folder = resource_path(QStringLiteral("extensions"));
    const QString user_folder = config_item(QStringLiteral("extensions"));
    if (!start_in_background({builtin_folder, user_folder})) {
        load_extensions(builtin_folder, user_folder);
        return {};
    }
    Background& state = background();
    state.builtin_folder = builtin_folder;
    state.user_folder = user_folder;
    state.passes_pending = true;
    return {};
}

void await_background_start()
{
    Background& state = background();
    if (state.active && state.thread.joinable())
        state.thread.join();
}

void reload_extensions()
{
    load_extensions(last_builtin_folder, last_user_folder, last_not_loaded);
}

QString environment_error()
{
    return environment_problem;
}

QString skipped_after_failed_start()
{
    return QStringLiteral("Skipped at this start: the last start ended before its window appeared");
}

const QList<Extension>& mains()
{
    finish_start();
    return registry();
}

QString describe(const py::error_already_set& error)
{
    try {
        const py::object trace = error.trace() ? error.trace() : py::object(py::none());
        return to_qstring(helpers()["describe"](error.value(), trace).cast<std::string>());
    } catch (const std::exception&) {
        return QString::fromUtf8(error.what()).section(QLatin1Char('\n'), 0, 0);
    }
}

void require_gui_thread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        throw std::runtime_error("tavri may only be used on the program's main thread");
}

py::object entry_point(const QString& name)
{
    finish_start();
    const auto found = entry_points().find(name);
    return found == entry_points().end() ? py::object(py::none()) : found->second;
}

}  // namespace tavri::ext
