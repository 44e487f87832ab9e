/*
 * Returns a new chip on each call, owned by the given parent.
 */
#include "ui/dashboard/OffChip.h"

#include "ui/kit/TagChip.h"

namespace mv {

TagChip* offChip(QWidget* parent)
{
    return new TagChip(QStringLiteral("Off"), QStringLiteral("pause.fill"), Palette::warning, parent);
}

} // namespace mv
