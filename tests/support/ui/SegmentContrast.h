#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>

namespace mv::test {

// What keeps the checked one of `segments` from standing apart from the others as their window shows them:
// its fill under 2:1 against another segment's, or its title under 3:1 against its fill. Empty when it
// stands apart.
QString chosenSegmentVerdict(const QList<QAbstractButton*>& segments);

template <typename Button> QString chosenSegmentVerdict(const QList<Button*>& segments)
{
    return chosenSegmentVerdict(QList<QAbstractButton*>(segments.begin(), segments.end()));
}

} // namespace mv::test
