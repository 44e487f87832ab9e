/*
 * Names the backup modes and destination kinds, and gives each mode its symbol, through one switch
 * per mapping.
 */
#include "ui/models/shared/EnumerationPresentation.h"

namespace mv {

QString modeLabel(BackupMode mode)
{
    switch (mode) {
    case BackupMode::incremental:
        return QStringLiteral("Incremental");
    case BackupMode::mirror:
        return QStringLiteral("Mirror");
    case BackupMode::versioned:
        return QStringLiteral("Versioned");
    }
    // An unlisted mode gets an empty name, which modeTitle() passes on.
    return {};
}

QString modeTitle(BackupMode mode)
{
    // Only incremental has a longer title; mirror and versioned reuse their labels.
    return mode == BackupMode::incremental ? QStringLiteral("Incremental copy") : modeLabel(mode);
}

QString modeSymbol(BackupMode mode)
{
    switch (mode) {
    case BackupMode::incremental:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case BackupMode::mirror:
        return QStringLiteral("rectangle.on.rectangle.angled");
    case BackupMode::versioned:
        return QStringLiteral("clock.arrow.circlepath");
    }
    // Unlisted modes get no symbol.
    return {};
}

QString kindTitle(DestinationKind kind)
{
    switch (kind) {
    case DestinationKind::local:
        return QStringLiteral("Local");
    case DestinationKind::network:
        return QStringLiteral("Network");
    case DestinationKind::ssh:
        return QStringLiteral("SSH");
    case DestinationKind::googleDrive:
        return QStringLiteral("Google Drive");
    }
    // Unlisted kinds get an empty title.
    return {};
}

} // namespace mv
