/*
 * Masks a stored error text again with the Redactor, and treats an absent and an empty text alike
 * as none.
 */
#include "ui/models/shared/StoredErrorText.h"

#include "model/Redactor.h"

namespace mv::StoredErrorText {

std::optional<QString> shown(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return Redactor::redact(*stored);
}

} // namespace mv::StoredErrorText
