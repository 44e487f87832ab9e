/*
 * Names the processor architecture for the support report: description reads the machine field
 * that uname fills, and describe maps "x86_64" and "aarch64" to friendlier names, an empty name to
 * "Unknown", and passes any other name through unchanged.
 */
#include "ui/models/support/SystemArchitecture.h"

#include <cstring>
#include <sys/utsname.h>

namespace mv::SystemArchitecture {

QString description()
{
    // A failing uname leaves the record zeroed, which reads as "Unknown".
    utsname names {};
    ::uname(&names);
    // strnlen stops at the field's size, so a machine name with no zero byte is still read only
    // within the field.
    return describe(QByteArray(names.machine, qsizetype(::strnlen(names.machine, sizeof names.machine))));
}

QString describe(const QByteArray& machine)
{
    const QString text = QString::fromUtf8(machine);
    if (text == QLatin1String("x86_64"))
        return QStringLiteral("x86-64");
    if (text == QLatin1String("aarch64"))
        return QStringLiteral("Arm (aarch64)");
    if (text.isEmpty())
        return QStringLiteral("Unknown");
    return text;
}

} // namespace mv::SystemArchitecture
