#pragma once

#include <QString>
#include <QStringList>

namespace mv::test {

// The names in `folder` itself, hidden ones too, sorted.
QStringList entriesOf(const QString& folder);
// The files below `folder`, at any depth.
QStringList filesBelow(const QString& folder);

// The files below `folder` whose names hold `name`: rsync's temporaries of that file (".name.XXXXXX"). The
// small files before it are copied too, and under load their short-lived temporaries can be caught as well.
QStringList temporariesOf(const QString& folder, const QString& name);

} // namespace mv::test
