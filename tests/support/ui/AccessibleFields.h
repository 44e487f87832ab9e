#pragma once

#include <QStringList>

class QWidget;

namespace mv::test {

// The fields a person can type into or choose from under `root` (edits, spin boxes, combo boxes) that are
// on screen, as the accessibility bus names them, in tree order; an unnamed field reads as
// "<unnamed ClassName>".
QStringList accessibleFieldNames(QWidget& root);

} // namespace mv::test
