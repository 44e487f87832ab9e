/*
 * Opens the library at construction, binding every symbol at once and keeping them out of the
 * global namespace, then looks names up on request, keeping the first error dlerror reports.
 */
#include "platform/LoadedLibrary.h"

#include <dlfcn.h>

namespace mv {

LoadedLibrary::LoadedLibrary(const char* soname)
    : m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle)
        m_error = QString::fromLocal8Bit(::dlerror());
}

void* LoadedLibrary::address(const char* symbol)
{
    if (!m_handle)
        return nullptr;
    void* found = ::dlsym(m_handle, symbol);
    if (!found && m_error.isEmpty())
        m_error = QString::fromLocal8Bit(::dlerror());
    return found;
}

} // namespace mv
