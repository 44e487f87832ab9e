/*
 * Maps each status kind to the word, palette role and symbol name a row shows, and to whether it
 * pulses. Every accessor of DestinationDisplayStatus looks its kind up again in one switch, so a
 * new kind needs its case here.
 */
#include "model/DestinationDisplayStatus.h"

namespace mv {

namespace {

// pulsing defaults to false; only preparing, copying and stopping set it.
struct Look {
    const char* text;
    PaletteRole color;
    const char* symbol;
    bool pulsing = false;
};

// Every enumerator has a case, so only a value outside the enumeration reaches Q_UNREACHABLE.
Look lookOf(StatusKind kind)
{
    using enum StatusKind;
    switch (kind) {
    case queued:
        return { "Queued", PaletteRole::idle, "clock" };
    case preparing:
        return { "Preparing", PaletteRole::accent, "magnifyingglass", true };
    case copying:
        return { "Copying", PaletteRole::accent, "arrow.triangle.2.circlepath", true };
    case paused:
        return { "Paused", PaletteRole::warning, "pause.fill" };
    case stopping:
        return { "Stopping", PaletteRole::warning, "stop.circle", true };
    case waiting:
        return { "Waiting", PaletteRole::warning, "clock.badge.exclamationmark" };
    case copied:
        return { "Copied", PaletteRole::success, "checkmark.circle.fill" };
    case failed:
        return { "Failed", PaletteRole::danger, "exclamationmark.triangle.fill" };
    case cancelled:
        return { "Cancelled", PaletteRole::idle, "xmark.circle" };
    case off:
        return { "Off", PaletteRole::idle, "pause.circle" };
    case setUpGoogle:
        return { "Set up Google", PaletteRole::warning, "cloud" };
    case signInNeeded:
        return { "Sign in needed", PaletteRole::warning, "person.crop.circle.badge.questionmark" };
    case offline:
        return { "Offline", PaletteRole::offline, "bolt.horizontal.circle" };
    case interrupted:
        return { "Interrupted", PaletteRole::warning, "bolt.circle" };
    case missed:
        return { "Missed", PaletteRole::warning, "clock.badge.xmark" };
    case needsReview:
        return { "Needs review", PaletteRole::warning, "exclamationmark.shield" };
    case notRunYet:
        return { "Not run yet", PaletteRole::idle, "circle.dashed" };
    case ready:
        return { "Ready", PaletteRole::idle, "circle" };
    case upToDate:
        return { "Up to date", PaletteRole::success, "checkmark.circle.fill" };
    case noDestination:
        return { "No destination", PaletteRole::warning, "externaldrive.badge.questionmark" };
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace

QString DestinationDisplayStatus::text() const
{
    // The texts are ASCII literals, so Latin-1 decoding gives them unchanged.
    return QString::fromLatin1(lookOf(kind).text);
}

PaletteRole DestinationDisplayStatus::color() const
{
    return lookOf(kind).color;
}

QString DestinationDisplayStatus::symbol() const
{
    // copied and upToDate share this symbol and the success role, and differ only in their word.
    return QString::fromLatin1(lookOf(kind).symbol);
}

bool DestinationDisplayStatus::pulsing() const
{
    return lookOf(kind).pulsing;
}

} // namespace mv
