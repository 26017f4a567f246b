/*
 * Loads the network library from the program's own folder and resolves its three entry points into
 * one table of function pointers, shared by all callers.
 */
#include "networkmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <optional>

namespace tavri {

namespace {

std::optional<NetworkModule> open_module()
{
    // Never unloaded: requests and their objects may outlive any owner of the library.
    static QLibrary library;
    library.setFileName(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tavri_network")));
    NetworkModule module{};
    if (library.load()) {
        module.prepare_tls = reinterpret_cast<decltype(module.prepare_tls)>(library.resolve("tavri_prepare_tls"));
        module.send_get = reinterpret_cast<decltype(module.send_get)>(library.resolve("tavri_send_get"));
        module.drop_tls = reinterpret_cast<decltype(module.drop_tls)>(library.resolve("tavri_drop_tls"));
        // One missing symbol rejects the whole table, so a caller that gets it need not test each
        // pointer.
        if (module.prepare_tls && module.send_get && module.drop_tls)
            return module;
    }
    qWarning("tavri: the network module could not be opened, so updates are not checked: %s",
             qPrintable(library.errorString()));
    return std::nullopt;
}

}  // namespace

const NetworkModule* NetworkModule::open()
{
    // Initialised once even when threads race here; a failure is kept too, so later calls return
    // null without retrying.
    static const std::optional<NetworkModule> module = open_module();
    return module ? &*module : nullptr;
}

}  // namespace tavri
