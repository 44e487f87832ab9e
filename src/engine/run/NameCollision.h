#pragma once

#include <QString>

namespace mv {

// Two names of one source folder that differ only in case, where the destination keeps one name for both:
// the one kept is copied, the other left out of the run. Paths are relative to the source.
struct NameCollision {
    QString kept;
    QString leftOut;

    bool operator==(const NameCollision&) const = default;
};

} // namespace mv
