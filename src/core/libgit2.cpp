#include "libgit2.h"

#include <QLibrary>
#include <QString>
#include <mutex>

namespace tavri {

namespace {

struct Loaded {
    Libgit2 functions;
    bool complete = false;
};

QLibrary* open_library()
{
#if defined(_WIN32)
    auto library = new QLibrary(QStringLiteral("git2"));
#else
    // The library of the version the program was built against, as the linker would have named it.
    auto library = new QLibrary(QStringLiteral("git2"), QStringLiteral(LIBGIT2_SOVERSION));
#endif
    // Never unloaded: its threads and global state live until the program ends.
    library->setLoadHints(QLibrary::PreventUnloadHint);
    return library;
}

Loaded load()
{
    Loaded loaded;
    QLibrary* library = open_library();
    if (!library->load())
        return loaded;
    bool complete = true;
#define TAVRI_LIBGIT2_RESOLVE(name)                                                                  \
    loaded.functions.name##_ = reinterpret_cast<decltype(loaded.functions.name##_)>(library->resolve(#name)); \
    complete = complete && loaded.functions.name##_ != nullptr;
    TAVRI_LIBGIT2_FUNCTIONS(TAVRI_LIBGIT2_RESOLVE)
#undef TAVRI_LIBGIT2_RESOLVE
    loaded.complete = complete;
    return loaded;
}

const Loaded& loaded()
{
    static const Loaded library = load();
    return library;
}

}  // namespace

bool libgit2_loaded()
{
    return loaded().complete;
}

const Libgit2& libgit2()
{
    const Loaded& library = loaded();
    if (!library.complete)
        qFatal("libgit2 is used although it could not be loaded");
    return library.functions;
}

}  // namespace tavri
