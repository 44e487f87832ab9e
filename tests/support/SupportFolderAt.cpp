/*
 * Points MARROWVALE_SUPPORT_DIR at a given folder for the object's life, noting whether and how it
 * was set before, so the destructor can restore or unset it.
 */
#include "SupportFolderAt.h"

#include <QtGlobal>

namespace mv::test {

SupportFolderAt::SupportFolderAt(const QString& path)
    : m_path(path)
    , m_previous(qgetenv("MARROWVALE_SUPPORT_DIR"))
    , m_hadPrevious(qEnvironmentVariableIsSet("MARROWVALE_SUPPORT_DIR"))
{
    qputenv("MARROWVALE_SUPPORT_DIR", path.toUtf8());
}

SupportFolderAt::~SupportFolderAt()
{
    if (m_hadPrevious)
        qputenv("MARROWVALE_SUPPORT_DIR", m_previous);
    else
        qunsetenv("MARROWVALE_SUPPORT_DIR");
}

} // namespace mv::test
