#pragma once

#include "platform/PlatformLog.h"

#include <QString>

#include <optional>

namespace mv {

// A shared library opened when something first needs it rather than when the program starts. The keyring's,
// GSettings' and OpenSSL's libraries (with GIO, GObject and what they pull in) add several milliseconds to
// every start, before the tray icon can show, though most launches use them later or never.
//
// The library stays loaded until the process ends: GObject types registered by it cannot be unregistered.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* soname);
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The function named `symbol` in the library or in a library it depends on, or null when the library
    // did not load or has no such function (the first missing name is kept for error()).
    template <typename Function> Function* resolve(const char* symbol)
    {
        return reinterpret_cast<Function*>(address(symbol));
    }

    // Empty while the library loaded and every name asked for was found.
    QString error() const { return m_error; }

private:
    void* address(const char* symbol);

    void* m_handle = nullptr;
    QString m_error;
};

// The table of functions `resolve` takes from `soname`, made at the first call and kept for the process;
// null, with a warning that begins with `unusable`, when the library or one of its functions is missing.
// Each call site passes a lambda of its own, and so keeps a table of its own.
template <typename Table, typename Resolve>
const Table* loadedFunctions(const char* soname, const char* unusable, Resolve resolve)
{
    static const std::optional<Table> loaded = [&]() -> std::optional<Table> {
        static LoadedLibrary library(soname);
        const Table functions = resolve(library);
        if (!library.error().isEmpty()) {
            qCWarning(platformLog, "%s: %s", unusable, qPrintable(library.error()));
            return std::nullopt;
        }
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

} // namespace mv

// The function `name` of `library`, typed as its header declares it.
#define MV_RESOLVE(library, name) (library).resolve<decltype(name)>(#name)
