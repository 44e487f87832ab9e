#pragma once

#include <QString>

namespace mv {

// The name the desktop knows the program by: its desktop entry ("marrowvale.desktop", as
// data/marrowvale.desktop.in is installed), its icon in the icon theme, and the entry its notices name.
inline QString desktopName()
{
    return QStringLiteral("marrowvale");
}

} // namespace mv
