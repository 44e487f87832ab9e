#pragma once

#include <QString>

#include <optional>

namespace mv::StoredErrorText {

// A stored error text (a run's summary, a destination's last error) as a view shows it or a person sends
// it: masked again, since an earlier build or another tool may have stored it unmasked. Empty is none.
// Views mask before they elide, so that no secret is left half visible.
std::optional<QString> shown(const std::optional<QString>& stored);

} // namespace mv::StoredErrorText
