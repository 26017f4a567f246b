#pragma once
#include "languageregistry.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tavri {

// The folder of the resources: the executable's folder unless set otherwise (tests point it
// at the build's bin folder).
QString resource_folder();
void set_resource_folder(const QString& folder);
// The folder of the running executable, known before the application object exists.
QString executable_folder(const char* argv0);
// `relative` joined to the resource folder; an absolute path comes back unchanged.
QString resource_path(const QString& relative);

// Filter texts for the file dialogs: "All Files (*.*)", then one entry per language.
QStringList update_filters(const LanguageRegistry& registry);

// The text of the start-up entry for the executable `program`: its path with the platform's
// separators between double quotes, so a path with blanks names that program and no other.
QString autorun_entry(const QString& program);
// Adds the running program to the per-user start-up list as "Tavri", or removes that entry. Only
// Windows has such a list here; elsewhere nothing is done and the result is true. False when
// the list could not be changed.
bool set_autorun(bool enabled);

// The filters (joined by ";;") as a file dialog takes them on a platform where "*.*" would hide
// every name without a dot: each filter's patterns follow it again in a second pair of
// parentheses, which the dialog matches by while it shows only the text before them (with
// QFileDialog::HideNameFilterDetails), and "*.*" matches there as "*". Unchanged on Windows.
QString dialog_name_filters(const QString& filters);

// Problems as one message that fits on a screen: at most `max_items` of them, each wrapped into
// lines of at most `width` characters (at a blank, else after a "/"), and a last line counting the
// rest. A problem longer than `max_chars` loses characters from its middle, never its end, which
// usually says what came of it.
QString problem_summary(const QStringList& problems, int max_items = 12, int max_chars = 300, int width = 100);
// `text` in lines of at most `width` characters, broken after the last blank or "/" that fits, or
// at `width` where there is neither.
QStringList wrap_text(const QString& text, int width);

// The recent list of a recent-files log: its newest ten distinct lines, newest first.
QStringList recent_list(const QString& log_text);
// The recent-files log, history.txt in the configuration folder. Creates it empty when it is
// missing or `clear` is set, appends `new_item` (when not empty) and a line feed in UTF-8, and
// gives the recent list when `return_list` is set (an empty list otherwise). `error` receives a
// reason naming the log when it cannot be created, written or read.
QStringList load_history(const QString& new_item = QString(), bool return_list = false, bool clear = false,
                         QString* error = nullptr);

// The address of a web search: `service` (scheme and host) + "/search?q=" + `query`
// percent-encoded as one query value, so "&", "=", "#", "+" and line breaks stay inside it.
QUrl search_url(const QString& service, const QString& query);

}  // namespace tavri
