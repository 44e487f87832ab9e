/*
 * Swaps each character below 0x20 except the tab, in place, for its symbol at 0x2400 plus its
 * code: 0x0A becomes U+240A.
 */
#include "ui/models/shared/VisibleControls.h"

namespace mv {

QString visibleControls(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            c = QChar(0x2400 + c.unicode());
    }
    return text;
}

} // namespace mv
