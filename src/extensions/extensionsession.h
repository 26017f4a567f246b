#pragma once
// The extensions of one main window over its life: started with it, run anew when the extension
// list asks for a reload, and the list's environment field answered (a folder named there is
// checked, put on the import path and stored, or its reason shown).
#include "pythonsupport.h"

#include <QObject>
#include <QPointer>

class ExtensionHost;
class WindowFace;

// Hidden as the host it holds is.
class TAVRI_PY_HIDDEN ExtensionSession : public QObject {
    Q_OBJECT

public:
    // What the program passes to the window: the session, owned by the window's extension list,
    // and the extensions started as ExtensionHost::start_extensions does.
    static void start(WindowFace& window);

    // Runs the enabled extensions anew from their files as they are now: the host goes with its
    // callbacks and timers, the pages are removed, the loader runs again on the same folders and
    // the new host starts the extensions, reporting their failures as at start.
    void reload();
    // Makes `folder` (empty: none) the environment for the extensions' packages, or shows why not.
    void choose_environment(const QString& folder);

private:
    explicit ExtensionSession(WindowFace& window);

    WindowFace& window_;
    QPointer<ExtensionHost> host_;
};
