#pragma once

#include <QString>

namespace mv {

// `text` with each control character but the tab shown as its symbol (U+2400 and on: "␊" for a line feed),
// as the log window shows names: a name that carries one can neither break its line nor lose the character
// unseen.
QString visibleControls(QString text);

} // namespace mv
