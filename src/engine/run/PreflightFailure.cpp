/*
 * Fixes the combined text as UTF-8 bytes at construction: what() stays valid while the failure
 * lives, but later edits to message or recovery do not reach it.
 */
#include "engine/run/PreflightFailure.h"

namespace mv {

// m_what is declared last, so combined() reads fields already set.
PreflightFailure::PreflightFailure(
    QString title, QString message, std::optional<QString> recovery, bool isTemporary, QString symbol)
    : title(std::move(title))
    , message(std::move(message))
    , recovery(std::move(recovery))
    , isTemporary(isTemporary)
    , symbol(std::move(symbol))
    , m_what(combined().toUtf8())
{
}

QString PreflightFailure::combined() const
{
    return recovery ? message + u' ' + *recovery : message;
}

const char* PreflightFailure::what() const noexcept
{
    return m_what.constData();
}

} // namespace mv
