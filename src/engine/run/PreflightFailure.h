#pragma once

#include "engine/run/FailureCause.h"
#include "platform/DescribedError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace mv {

// Why a run cannot start, for the person who asked for it: a headline, what is wrong, what they can do
// (often saying what was not done), whether it may pass by itself, the name of the symbol shown with it, and
// the kind of failure it is, set where its words are made. Returned by the pre-run checks and the planners;
// may also be thrown.
class PreflightFailure : public DescribedError {
public:
    // The symbol of a failure that names none of its own.
    static constexpr char warningSymbol[] = "exclamationmark.triangle.fill";

    PreflightFailure(QString title, QString message, std::optional<QString> recovery = std::nullopt,
        bool isTemporary = false, QString symbol = QString::fromLatin1(warningSymbol));

    QString title;
    QString message;
    std::optional<QString> recovery;
    bool isTemporary = false;
    QString symbol;
    // What a notice says of it in a few words; a failure of no kind is told by its title.
    FailureCause cause = FailureCause::unknown;
    // A server's error, a rate limit, or a connection that was lost or refused: the same request a moment
    // later may pass, so an unattended run tries again under its retry settings. A drive or share that is
    // away is not: its run starts when it comes back.
    bool worthRetrying = false;
    // Another run, here or on another computer, writes into the destination folder: any run waits for it
    // under its retry settings, a person's too, since it is not refused for anything it asked.
    bool folderTaken = false;
    // The log that tells at length what went wrong (a failed dry run's), when there is one.
    std::optional<QString> logPath;

    // The message and, when there is one, the recovery, joined by one blank.
    QString combined() const;
    QString description() const override { return combined(); }
    const char* what() const noexcept override;

    bool operator==(const PreflightFailure& other) const
    {
        return title == other.title && message == other.message && recovery == other.recovery
            && isTemporary == other.isTemporary && symbol == other.symbol && cause == other.cause
            && worthRetrying == other.worthRetrying && folderTaken == other.folderTaken
            && logPath == other.logPath;
    }

private:
    QByteArray m_what;
};

} // namespace mv
