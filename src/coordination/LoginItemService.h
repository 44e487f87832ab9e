#pragma once

#include <QString>

#include <expected>

namespace mv::LoginItemService {

// Starting the program when the user logs in, through the desktop's autostart entry. Every call reads or
// writes one small file in the user's configuration folder at once: called on a worker.

// Whether the entry exists, starts this program and is not hidden. A hand-edited entry that does not
// (another program, no Exec, Hidden=true) reads as not registered; it never fails.
bool isEnabled();

// Registers or unregisters the program, or does nothing when that is done already. A failure answers the
// reason, for the user, when the entry could not be written or removed; nothing else is changed then.
std::expected<void, QString> setEnabled(bool enabled);

} // namespace mv::LoginItemService
