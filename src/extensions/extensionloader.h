#pragma once
// The extension loader: starts the embedded interpreter and collects the entry point `main` of
// every extension file of the built-in and the user folder, before the application exists.
#include <QList>
#include <QString>

namespace tavri::ext {

// One extension found by the loader, in the order of the registry of entry points.
struct Extension {
    QString name;
    QString file;
    // Empty when the entry point can be called; otherwise why the extension cannot run
    // (its code raised while loading, it has no `main`, its name is taken).
    QString failure;
    // From the user's folder rather than the built-in one.
    bool user = false;
    // Not empty when the extension was not loaded at this start, and why.
    QString skipped;
};

// Starts the interpreter once: isolated from the environment, without the `site` import (it
// costs more than the rest of the start-up), no signal handlers of its own. False, with
// `error` set, when it cannot start; the program then runs without extensions.
bool start_python(QString* error = nullptr);
bool python_started();
// The folder Python takes as its home (its standard library under lib/pythonX.Y): the nearest
// folder above `library` that holds the standard library of `version`; empty when none does.
QString python_home_for_library(const QString& library, const QString& version);
// The home of the Python library this program runs on, never found through PATH.
QString python_home();
// Where the extensions' compiled code is kept between starts, so a start compiles only files that
// changed: the user's cache folder; empty where there is none.
QString bytecode_cache_folder();
// The file in `folder` that keeps the code compiled from `source` (it also names the source).
QString bytecode_cache_file(const QString& folder, const QString& source);

// Builds the registry: the built-in pass, the user folder created and made importable, the
// user pass. Start-up calls it once; afterwards the registry is only read. The extensions that
// the last, failed start ran (start_record::skipped) are listed but not loaded; with
// `not_loaded` set, none is loaded and Python is not started: each file is listed with that reason.
void load_extensions(const QString& builtin_folder, const QString& user_folder, const QString& not_loaded = {});
// The built-in folder in the resource folder and the user's folder in the configuration folder.
void load_extensions(const QString& not_loaded = {});
// Runs the files of the last load's folders again, for the registry anew.
void reload_extensions();
// Why the last load could not use the environment the settings name (extensionenv.h); empty
// when it could or none is named.
QString environment_error();
// Why an extension is not loaded at a start that follows a failed one.
QString skipped_after_failed_start();

// The command-line option that starts the program without running any extension.
inline constexpr char NO_EXTENSIONS_OPTION[] = "--no-extensions";
// Start-up's step: the record of this start begun and the extensions loaded, or with the option
// only listed. The record ends with the returned object, or earlier with start_record::finish.
struct StartLoad {
    ~StartLoad();
};
[[nodiscard]] StartLoad load_extensions_at_start(const QStringList& arguments);
// Waits until the interpreter that start-up started in the background is up, with the extension
// files compiled ahead, and runs nothing of theirs: what the window does next is still to come.
void await_background_start();

// The registry, in order; empty before the loader ran or when Python could not start.
const QList<Extension>& mains();
// Why Python could not start; empty when it started or was never asked to.
QString python_error();

}  // namespace tavri::ext
