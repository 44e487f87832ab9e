/*
 * Builds the plan of a Drive run from a job and its destination, checking before anything is
 * uploaded whatever could stop the run. makePlan checks the sign-in and the mode itself. It sends
 * the source checks and the scan to a worker through the volume lane, and reads Drive through a
 * client made from the account's token closures, which the plan then carries. Each refusal is a
 * PreflightFailure made by refuse. Errors thrown while Drive is read or the source scanned are
 * logged redacted and worded by unavailable, so the caller gets an answer and not an exception.
 */
#include "drive/RunPlanning.h"

#include "drive/SourceScan.h"
#include "google/GoogleAuthError.h"
#include "google/GoogleAuthManager.h"
#include "google/GoogleCredentialStore.h"
#include "google/GoogleDriveError.h"
#include "model/DirectoryTools.h"
#include "model/EffectiveValues.h"
#include "model/Format.h"
#include "model/PathValidation.h"
#include "model/Redactor.h"
#include "model/VolumeInspector.h"
#include "platform/Bookmark.h"
#include "platform/DescribedError.h"
#include "platform/SystemLog.h"

#include <qcoro/qcorofuture.h>

namespace mv::GoogleDriveEngine {

namespace {

using PlanResult = std::expected<GoogleDrivePlan, PreflightFailure>;

// Wraps the failure in std::unexpected, so each check can return it directly as its result. The
// cause stays unknown unless given; of the checks here, only the quota check passes driveFull.
std::unexpected<PreflightFailure> refuse(QString title, QString message, std::optional<QString> recovery,
    bool isTemporary, const char* symbol, FailureCause cause = FailureCause::unknown)
{
    PreflightFailure failure(
        std::move(title), std::move(message), std::move(recovery), isTemporary, QString::fromLatin1(symbol));
    failure.cause = cause;
    return std::unexpected(std::move(failure));
}

// The path to read, and the resolved bookmark path, which is set only when the bookmark resolved.
struct CheckedSource {
    QString path;
    std::optional<QString> scopedURL;
};

// The source checks, which read the file system: its path (the bookmarked folder while the bookmark still
// finds it), that it can be read, that it is still on the volume it was chosen on, and for a mirror that
// something in it survives the exclusions.
std::expected<CheckedSource, PreflightFailure> checkSource(const BackupJob& job, BackupMode mode)
{
    CheckedSource source { job.source.path, std::nullopt };
    // A bookmark that no longer resolves leaves the stored path in use and scopedURL empty.
    if (job.source.bookmark) {
        if (const std::optional<QString> resolved = Bookmark::resolve(*job.source.bookmark)) {
            source.path = *resolved;
            source.scopedURL = *resolved;
        }
    }
    if (const std::optional<PathValidationError> error = PathValidation::validateSource(source.path))
        return refuse(QStringLiteral("Source unavailable"), error->message, error->recovery, true,
            "folder.badge.questionmark");
    // A job with no volume identity on record skips the volume check.
    const QString expectedVolume = job.source.volumeIdentity.value_or(QString());
    if (!expectedVolume.isEmpty()) {
        const std::optional<VolumeInfo> volume = VolumeInspector::volume(source.path);
        // An inspector that gives no answer lets the source pass; only a different identity
        // refuses it.
        if (volume && volume->identity != expectedVolume)
            return refuse(QStringLiteral("The source drive changed"),
                QStringLiteral("A different volume is mounted at %1.").arg(job.source.path),
                QStringLiteral("Reconnect the original drive. Nothing was read or written."), true,
                "externaldrive.badge.exclamationmark");
    }
    // The mirror guard matches the exclusions against the normalized path. It is not temporary, so
    // it is not tried again as it stands.
    if (mode == BackupMode::mirror
        && !DirectoryTools::containsIncludedItem(
            PathValidation::normalize(source.path), job.options.exclusionPatterns()))
        return refuse(QStringLiteral("Mirror stopped: nothing would be copied"),
            QStringLiteral(
                "The source has no items after exclusions. Mirror would remove every Drive file in "
                "this folder."),
            QStringLiteral("Nothing was changed. Check the source drive, then review the exclusions."), false,
            "shield.lefthalf.filled");
    return source;
}

bool isUsableFolder(const GoogleDriveItem& item)
{
    // An item whose trashed flag is absent counts as not trashed.
    return item.mimeType == QLatin1String(GoogleDriveItem::folderMimeType) && !item.trashed.value_or(false);
}

// The destination folder: the stored one while it is still a folder outside the trash, else the folder of
// that name in the application folder, found or created. Only a stored folder that is gone (404) or no longer
// a usable folder is replaced; any other failure to read it is thrown, since a folder made by name would
// split the backup in two.
QCoro::Task<QString> destinationFolder(
    GoogleDriveClient& client, const BackupDestination& destination, QString folderName, QString parentID)
{
    if (destination.googleFolderID) {
        std::optional<GoogleDriveItem> stored;
        try {
            auto reading = client.folder(*destination.googleFolderID);
            stored = co_await reading;
        } catch (const GoogleDriveError& error) {
            // Only an API 404 falls through to the search by name; a network, sign-in or other API
            // failure is thrown to makePlan.
            if (error.kind() != GoogleDriveError::Kind::api || error.status() != 404)
                throw;
        }
        // A stored item that exists but is trashed or not a folder also falls through, to the
        // folder of that name under parentID.
        if (stored && isUsableFolder(*stored))
            co_return stored->id;
    }
    auto ensuring = client.ensureFolder(folderName, parentID);
    const GoogleDriveItem created = co_await ensuring;
    co_return created.id;
}

// Fails when Drive is nearly full. An unknown limit (unlimited storage) or a failed request passes; only the
// room left counts, not the size of the planned files.
QCoro::Task<std::expected<void, PreflightFailure>> checkQuota(GoogleDriveClient& client, SystemLog& log)
{
    GoogleQuotaBytes quota;
    try {
        auto asking = client.quota();
        quota = co_await asking;
    } catch (...) {
        log.write(QStringLiteral("Google Drive quota check skipped: %1")
                      .arg(Redactor::redact(describeError(std::current_exception()))));
        co_return {};
    }
    // A limit that is absent or below 1 counts as unlimited, and the run passes.
    if (!quota.limit || *quota.limit < 1)
        co_return {};
    const qint64 usage = quota.usage.value_or(0);
    // Written so that no usage the server may send can overflow.
    if (usage <= *quota.limit - quotaReserve)
        co_return {};
    co_return refuse(QStringLiteral("Google Drive is nearly full"),
        QStringLiteral("The account uses %1 of %2.")
            .arg(Format::bytes(std::max<qint64>(usage, 0)), Format::bytes(*quota.limit)),
        QStringLiteral("Free Drive space or choose another account. Nothing was uploaded."), false,
        "externaldrive.badge.exclamationmark", FailureCause::driveFull);
}

// Why Drive could not be planned, in words that name the cause: a server error or a rate limit (which pass
// by themselves, so an unattended run tries again), the network, or the account (the one cause for which a
// person is asked to sign in again).
PreflightFailure unavailable(const std::exception_ptr& error, const QString& description)
{
    const QString unchanged = QStringLiteral("Nothing was changed.");
    QString message = description;
    QString recovery = unchanged;
    bool worthRetrying = false;
    try {
        std::rethrow_exception(error);
    } catch (const GoogleDriveError& driveError) {
        // Errors that are not API errors get status 0, so they match no HTTP branch below.
        const int status = driveError.kind() == GoogleDriveError::Kind::api ? driveError.status() : 0;
        // A 503, for example, gives "server error (HTTP 503)" and is marked worth retrying, as a
        // 429 is.
        if (status == 429 || status >= 500) {
            message = status == 429
                ? QStringLiteral("Google Drive asked Marrowvale to slow down (HTTP 429, too many requests).")
                : QStringLiteral("Google Drive answered with a server error (HTTP %1).").arg(status);
            recovery = QStringLiteral("This usually passes within minutes. ") + unchanged;
            worthRetrying = true;
        } else if (driveError.kind() == GoogleDriveError::Kind::auth || status == 401) {
            recovery = QStringLiteral("Sign in again in Settings → Google Drive. ") + unchanged;
        } else if (status == 403) {
            recovery
                = QStringLiteral("Check that the signed-in account may use this folder, or sign in again in "
                                 "Settings → Google Drive. ")
                + unchanged;
        }
    } catch (const GoogleAuthError&) {
        recovery = QStringLiteral("Sign in again in Settings → Google Drive. ") + unchanged;
    } catch (const GoogleTransportError& transport) {
        recovery = QStringLiteral("Check the network connection. ") + unchanged;
        worthRetrying = transport.isTransient();
    } catch (...) {
    }
    // Every failure worded here is temporary, whatever its cause.
    PreflightFailure failure(
        QStringLiteral("Google Drive is unavailable"), message, recovery, true, QStringLiteral("cloud"));
    failure.worthRetrying = worthRetrying;
    return failure;
}

QCoro::Task<ScanResult> scanOnWorker(QString path, TransferOptions options, VolumeLane& lane)
{
    // The scan's exceptions are caught on the worker and carried back in the expected, then thrown
    // again on this side of the co_await.
    QFuture<VolumeAnswer<std::expected<ScanResult, std::exception_ptr>>> scanning = lane.run(
        { path },
        [path, options]() -> std::expected<ScanResult, std::exception_ptr> {
            try {
                return scanSource(path, options);
            } catch (...) {
                return std::unexpected(std::current_exception());
            }
        },
        VolumeLane::WhenSilent::wait);
    VolumeAnswer<std::expected<ScanResult, std::exception_ptr>> answer = co_await scanning;
    // A lane that does not answer throws here. makePlan catches that like any other error and
    // words it through unavailable.
    if (!answer)
        throw PreflightFailure(QStringLiteral("Source is not answering"), answer.error().sentence());
    std::expected<ScanResult, std::exception_ptr>& scanned = *answer;
    if (!scanned)
        std::rethrow_exception(scanned.error());
    co_return std::move(*scanned);
}

} // namespace

QCoro::Task<PlanResult> makePlan(BackupJob job, BackupDestination destination, PlanningServices services)
{
    GoogleAuthManager& auth = services.auth;
    if (!auth.isConfigured())
        co_return refuse(QStringLiteral("Google Drive is not configured"),
            QStringLiteral("Import the OAuth client JSON and sign in with Google first."),
            QStringLiteral("Open Settings → Google Drive."), false, "cloud");
    // A known account is not enough: a refresh token that is missing or empty counts as signed
    // out.
    bool signedIn = auth.account().has_value();
    if (signedIn) {
        auto reading = services.credentials.read(GoogleCredentialStore::refreshToken);
        const std::optional<QString> refreshToken = co_await reading;
        signedIn = refreshToken && !refreshToken->isEmpty();
    }
    if (!signedIn)
        co_return refuse(QStringLiteral("Sign in to Google Drive"),
            QStringLiteral("This destination needs a Google account."),
            QStringLiteral("Open Settings → Google Drive and click Sign in with Google."), false,
            "person.crop.circle.badge.questionmark");

    const BackupMode mode = effectiveMode(job, destination);
    // Versioned mode is refused before any file-system or network work starts.
    if (mode == BackupMode::versioned)
        co_return refuse(QStringLiteral("Versioned mode is not available on Google Drive"),
            QStringLiteral("Google Drive has no hard links, so snapshots would use full space."),
            QStringLiteral("Use Incremental copy or Mirror for this destination."), false,
            "clock.badge.exclamationmark");

    // The job is copied into the closure, so the worker does not depend on this coroutine's frame.
    QFuture<VolumeAnswer<std::expected<CheckedSource, PreflightFailure>>> checking = services.lane.run(
        { job.source.path }, [job, mode] { return checkSource(job, mode); }, VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<CheckedSource, PreflightFailure>> checked = co_await checking;
    // A source that does not answer is refused as temporary, and its lane error sentence becomes
    // the message.
    if (!checked)
        co_return refuse(QStringLiteral("Source is not answering"), checked.error().sentence(),
            QStringLiteral("Nothing was uploaded."), true, "externaldrive");
    const std::expected<CheckedSource, PreflightFailure>& source = *checked;
    // A refusal from checkSource is passed on as it is.
    if (!source)
        co_return std::unexpected(source.error());

    // A destination with no Drive folder name uses its own name for the folder.
    const QString folderName
        = destination.googleFolderName.isEmpty() ? destination.name : destination.googleFolderName;
    GoogleDriveClient::TokenProvider tokenProvider = GoogleDriveClient::accountTokens(auth);
    GoogleDriveClient::TokenRefresh tokenRefresh = GoogleDriveClient::accountTokenRefresh(auth);
    // The same token closures go into the plan below, so the run uses the account that was checked
    // here.
    GoogleDriveClient client = services.connection.client(tokenProvider, tokenRefresh);

    QString folderID;
    ScanResult scan;
    try {
        // The application folder is found or made under "root" and the destination folder under
        // it. The quota is checked next and the source is scanned last, so a Drive that fails any
        // step costs no scan.
        auto ensuring
            = client.ensureFolder(QString::fromLatin1(applicationFolderName), QStringLiteral("root"));
        const GoogleDriveItem application = co_await ensuring;
        auto finding = destinationFolder(client, destination, folderName, application.id);
        folderID = co_await finding;
        auto checkingQuota = checkQuota(client, services.log);
        const std::expected<void, PreflightFailure> room = co_await checkingQuota;
        // A quota refusal is returned as it is, keeping its driveFull cause instead of being
        // worded by unavailable.
        if (!room)
            co_return std::unexpected(room.error());
        auto scanning = scanOnWorker(source->path, job.options, services.lane);
        scan = co_await scanning;
    } catch (...) {
        const QString description = describeError(std::current_exception());
        services.log.write(QStringLiteral("Google Drive plan failed: %1").arg(Redactor::redact(description)));
        co_return std::unexpected(unavailable(std::current_exception(), description));
    }

    GoogleDrivePlan plan;
    plan.jobID = job.id;
    plan.jobName = job.name;
    plan.destinationID = destination.id;
    plan.destinationName = destination.name;
    plan.mode = mode;
    plan.sourcePath = source->path;
    // When no account name is known, the plan shows the words "Google account".
    plan.account = auth.account().value_or(QStringLiteral("Google account"));
    plan.folderID = folderID;
    plan.folderName = folderName;
    plan.files = std::move(scan.files);
    plan.directories = std::move(scan.directories);
    plan.totalBytes = scan.totalBytes;
    plan.warnings = std::move(scan.warnings);
    plan.unreadable = std::move(scan.unreadable);
    plan.tokenProvider = std::move(tokenProvider);
    plan.tokenRefresh = std::move(tokenRefresh);
    // Set only when the bookmark resolved during the source checks.
    plan.scopedURL = source->scopedURL;
    co_return plan;
}

} // namespace mv::GoogleDriveEngine
