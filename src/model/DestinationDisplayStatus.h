#pragma once

#include "model/PaletteRole.h"

#include <QString>

#include <optional>

namespace mv {

// What a status says of a destination or a job. The derivations decide on a kind, and every choice made by
// status (which one a job shows, what counts as a warning, a tile's tint) tests the kind, never the word.
enum class StatusKind {
    // A run the coordinator holds, live or just finished.
    queued,
    preparing,
    copying,
    paused,
    stopping,
    waiting,
    copied,
    failed,
    cancelled,
    // No run held.
    off,
    setUpGoogle,
    signInNeeded,
    offline,
    interrupted,
    missed,
    needsReview,
    notRunYet,
    ready,
    upToDate,
    // A job without a destination.
    noDestination,
};

// What a row shows of a destination or a job: its kind, whose word, colour and symbol (and whether work is
// under way, which rows animate) follow from it here and nowhere else, and an optional second line.
struct DestinationDisplayStatus {
    StatusKind kind = StatusKind::notRunYet;
    std::optional<QString> detail;

    DestinationDisplayStatus() = default;
    DestinationDisplayStatus(StatusKind kind, std::optional<QString> detail = std::nullopt)
        : kind(kind)
        , detail(std::move(detail))
    {
    }

    QString text() const;
    PaletteRole color() const;
    QString symbol() const;
    bool pulsing() const;

    bool operator==(const DestinationDisplayStatus&) const = default;
};

} // namespace mv
