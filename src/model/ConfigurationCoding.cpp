/*
 * Turns the configuration JSON into an AppConfiguration and back. read() parses the text, then
 * readConfiguration walks the jobs, their destinations, sources, schedules and options through
 * JsonObjectReader, sharing one Reading that collects repairs (numbers held inside their ranges,
 * repeated ids replaced) and notes any id or date made up. A missing required key ends the whole
 * read with the reader's JsonReadError message. encode() writes the same keys back, leaving out
 * optionals without a value and invalid dates, and escapes every "/".
 */
#include "model/ConfigurationCoding.h"

#include "model/IsoDate.h"
#include "model/JsonObjectReader.h"
#include "model/UuidText.h"
#include "model/ValueBounds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace mv {

using detail::JsonObjectReader;

namespace {

using namespace Qt::StringLiterals;

// Reading. Jobs, destinations, settings and the document are tolerant (absent or null keys take defaults);
// schedules, options and sources require their keys.

// One reading of a document: its time, what had to be repaired for the document to be used, and whether
// every id and date came from the document itself.
struct Reading {
    // One time for every date the document lacks, so all dates made up in one reading agree;
    // read() gives it in UTC.
    QDateTime time;
    // One sentence per repair, naming the key's path and the value before and after.
    QStringList repairs;
    // Cleared by idOrFresh and dateOrReadingTime, never set back.
    bool complete = true;
};

// An id the document lacks is made up, and so is a date (the time of reading): values a later reading would
// make up differently, so the document is not complete without them.
QUuid idOrFresh(const JsonObjectReader& json, Reading& reading)
{
    if (const std::optional<QUuid> id = json.optional<QUuid>("id"_L1))
        return *id;
    reading.complete = false;
    return QUuid::createUuid();
}

QDateTime dateOrReadingTime(const JsonObjectReader& json, QLatin1StringView key, Reading& reading)
{
    if (std::optional<QDateTime> date = json.optional<QDateTime>(key))
        return std::move(*date);
    reading.complete = false;
    return reading.time;
}

qint64 bounded(
    qint64 value, const JsonObjectReader& json, QLatin1StringView key, ValueRange range, Reading& reading)
{
    // For a range of 1 to 8, a value of 20 is held at 8 and a repair is noted; a value inside the
    // range passes unchanged with no repair.
    const qint64 held = std::clamp(value, range.minimum, range.maximum);
    if (held != value)
        reading.repairs.append(
            QStringLiteral("%1 was %2 and is now %3").arg(json.pathOf(key)).arg(value).arg(held));
    return held;
}

qint64 boundedValue(
    const JsonObjectReader& json, QLatin1StringView key, qint64 fallback, ValueRange range, Reading& reading)
{
    // The fallback passes through the same clamp, so it is reported only if it lies outside the
    // range.
    return bounded(json.value<qint64>(key, fallback), json, key, range, reading);
}

std::optional<qint64> boundedOptional(
    const JsonObjectReader& json, QLatin1StringView key, ValueRange range, Reading& reading)
{
    // An absent value stays absent; it is not replaced by a bound.
    const std::optional<qint64> value = json.optional<qint64>(key);
    if (!value)
        return std::nullopt;
    return bounded(*value, json, key, range, reading);
}

BackupSchedule readSchedule(const JsonObjectReader& json)
{
    // Every key is required: a schedule object missing one fails the whole read, unlike the job or
    // destination around it.
    return {
        .kind = json.required<ScheduleKind>("kind"_L1),
        .hour = json.required<qint64>("hour"_L1),
        .minute = json.required<qint64>("minute"_L1),
        .weekday = json.required<qint64>("weekday"_L1),
        .customMinutes = json.required<qint64>("customMinutes"_L1),
    };
}

BackupSource readSource(const JsonObjectReader& json)
{
    return {
        .path = json.required<QString>("path"_L1),
        .displayName = json.required<QString>("displayName"_L1),
        .bookmark = json.optional<QByteArray>("bookmark"_L1),
        .volumeIdentity = json.optional<QString>("volumeIdentity"_L1),
    };
}

TransferOptions readOptions(const JsonObjectReader& json, Reading& reading)
{
    // Read as a list and then made a set, so a repeated exclusion counts once.
    const QList<BuiltInExclusion> builtIn = json.required<QList<BuiltInExclusion>>("builtInExclusions"_L1);
    return {
        .bandwidthLimitKBps
        = boundedOptional(json, "bandwidthLimitKBps"_L1, ValueBounds::bandwidthLimitKBps, reading),
        .preservePermissions = json.required<bool>("preservePermissions"_L1),
        .preserveExtendedAttributes = json.required<bool>("preserveExtendedAttributes"_L1),
        .preserveOwnership = json.required<bool>("preserveOwnership"_L1),
        .copySymlinks = json.required<bool>("copySymlinks"_L1),
        .builtInExclusions = BuiltInExclusionSet(builtIn.begin(), builtIn.end()),
        .customExclusions = json.required<QStringList>("customExclusions"_L1),
    };
}

BackupSchedule readOptionalSchedule(const JsonObjectReader& json)
{
    const std::optional<JsonObjectReader> schedule = json.optional<JsonObjectReader>("schedule"_L1);
    // An absent schedule gives the default one; a present one must be whole.
    return schedule ? readSchedule(*schedule) : BackupSchedule();
}

BackupDestination readDestination(const JsonObjectReader& json, Reading& reading)
{
    // A default destination supplies the values of absent keys, so the struct's own initializers
    // are the one source of defaults.
    const BackupDestination defaults;
    return {
        .id = idOrFresh(json, reading),
        .name = json.value<QString>("name"_L1, defaults.name),
        .kind = json.value<DestinationKind>("kind"_L1, defaults.kind),
        .path = json.value<QString>("path"_L1, {}),
        .host = json.value<QString>("host"_L1, {}),
        .user = json.value<QString>("user"_L1, {}),
        .port = json.value<qint64>("port"_L1, defaults.port),
        .identityFile = json.value<QString>("identityFile"_L1, {}),
        .bookmark = json.optional<QByteArray>("bookmark"_L1),
        .usesJobSchedule = json.value<bool>("usesJobSchedule"_L1, defaults.usesJobSchedule),
        .schedule = readOptionalSchedule(json),
        .modeOverride = json.optional<BackupMode>("modeOverride"_L1),
        .retention
        = boundedValue(json, "retention"_L1, defaults.retention, ValueBounds::snapshotRetention, reading),
        .retryLimit = boundedOptional(json, "retryLimit"_L1, ValueBounds::retryAttempts, reading),
        .retryDelaySeconds
        = boundedOptional(json, "retryDelaySeconds"_L1, ValueBounds::retryDelaySeconds, reading),
        .isEnabled = json.value<bool>("isEnabled"_L1, defaults.isEnabled),
        .volumeIdentity = json.optional<QString>("volumeIdentity"_L1),
        .volumeName = json.optional<QString>("volumeName"_L1),
        .googleFolderName = json.value<QString>("googleFolderName"_L1, {}),
        .googleFolderID = json.optional<QString>("googleFolderID"_L1),
        .googleAccount = json.optional<QString>("googleAccount"_L1),
        .lastAttempt = json.optional<QDateTime>("lastAttempt"_L1),
        .lastSuccess = json.optional<QDateTime>("lastSuccess"_L1),
        .lastResult = json.optional<RunResult>("lastResult"_L1),
        .lastError = json.optional<QString>("lastError"_L1),
        .nextRun = json.optional<QDateTime>("nextRun"_L1),
        .createdAt = dateOrReadingTime(json, "createdAt"_L1, reading),
    };
}

// Two records of one list with the same id would be one thing to every part that finds records by id: the
// later ones are given fresh ids, and nothing is dropped.
template <typename Record>
void giveRepeatedIdsFreshOnes(
    QList<Record>& records, const JsonObjectReader& json, QLatin1StringView key, Reading& reading)
{
    // Reserved for the list's size, as each record's id goes in at most once.
    QSet<QUuid> seen;
    seen.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        Record& record = records[i];
        // The first record with an id keeps it: ids A, B, A keep A and B, and only the record at
        // index 2 is changed.
        if (!seen.contains(record.id)) {
            seen.insert(record.id);
            continue;
        }
        // Drawn again until the id is unused, so a fresh id cannot collide with one already seen.
        do
            record.id = QUuid::createUuid();
        while (seen.contains(record.id));
        seen.insert(record.id);
        // The index is the record's place in the list as read, which is its place in the document,
        // e.g. "jobs[2].id repeated an earlier id and is now …".
        reading.repairs.append(QStringLiteral("%1[%2].id repeated an earlier id and is now %3")
                                   .arg(json.pathOf(key))
                                   .arg(i)
                                   .arg(uuidText(record.id)));
    }
}

BackupJob readJob(const JsonObjectReader& json, Reading& reading)
{
    const BackupJob defaults;
    const std::optional<JsonObjectReader> options = json.optional<JsonObjectReader>("options"_L1);
    QList<BackupDestination> destinations;
    // Destinations are read before the job's own fields, in the document's order, and all are
    // kept.
    for (const JsonObjectReader& destination : json.value<QList<JsonObjectReader>>("destinations"_L1, {}))
        destinations.append(readDestination(destination, reading));
    // Ids are compared within this one job's list; destinations of different jobs may share an id.
    giveRepeatedIdsFreshOnes(destinations, json, "destinations"_L1, reading);
    return {
        .id = idOrFresh(json, reading),
        .name = json.value<QString>("name"_L1, defaults.name),
        .source = readSource(json.required<JsonObjectReader>("source"_L1)),
        .destinations = destinations,
        .mode = json.value<BackupMode>("mode"_L1, defaults.mode),
        .isEnabled = json.value<bool>("isEnabled"_L1, defaults.isEnabled),
        .schedule = readOptionalSchedule(json),
        .options = options ? readOptions(*options, reading) : TransferOptions(),
        .createdAt = dateOrReadingTime(json, "createdAt"_L1, reading),
    };
}

AppSettings readSettings(const JsonObjectReader& json, Reading& reading)
{
    const AppSettings d;
    return {
        .launchAtLogin = json.value<bool>("launchAtLogin"_L1, d.launchAtLogin),
        .showMenuBarIcon = json.value<bool>("showMenuBarIcon"_L1, d.showMenuBarIcon),
        .appearance = json.value<AppearancePreference>("appearance"_L1, d.appearance),
        .openDashboardAtLogin = json.value<bool>("openDashboardAtLogin"_L1, d.openDashboardAtLogin),
        .defaultMode = json.value<BackupMode>("defaultMode"_L1, d.defaultMode),
        .maxConcurrentJobs = boundedValue(
            json, "maxConcurrentJobs"_L1, d.maxConcurrentJobs, ValueBounds::maxConcurrentJobs, reading),
        .bandwidthLimitKBps
        = boundedOptional(json, "bandwidthLimitKBps"_L1, ValueBounds::bandwidthLimitKBps, reading),
        .retryAttempts
        = boundedValue(json, "retryAttempts"_L1, d.retryAttempts, ValueBounds::retryAttempts, reading),
        .retryDelaySeconds = boundedValue(
            json, "retryDelaySeconds"_L1, d.retryDelaySeconds, ValueBounds::retryDelaySeconds, reading),
        .historyRetentionDays = boundedValue(json, "historyRetentionDays"_L1, d.historyRetentionDays,
            ValueBounds::historyRetentionDays, reading),
        .notifySuccess = json.value<bool>("notifySuccess"_L1, d.notifySuccess),
        .notifyFailure = json.value<bool>("notifyFailure"_L1, d.notifyFailure),
        .notifyOffline = json.value<bool>("notifyOffline"_L1, d.notifyOffline),
        .notifyMissed = json.value<bool>("notifyMissed"_L1, d.notifyMissed),
        .rsyncPath = json.value<QString>("rsyncPath"_L1, d.rsyncPath),
        .googleClientID = json.value<QString>("googleClientID"_L1, d.googleClientID),
        .globalShortcutEnabled = json.value<bool>("globalShortcutEnabled"_L1, d.globalShortcutEnabled),
    };
}

AppConfiguration readConfiguration(const JsonObjectReader& json, Reading& reading)
{
    const std::optional<JsonObjectReader> settings = json.optional<JsonObjectReader>("settings"_L1);
    QList<BackupJob> jobs;
    for (const JsonObjectReader& job : json.value<QList<JsonObjectReader>>("jobs"_L1, {}))
        jobs.append(readJob(job, reading));
    // Jobs get the same treatment as destinations, across the whole document.
    giveRepeatedIdsFreshOnes(jobs, json, "jobs"_L1, reading);
    return {
        .schemaVersion = json.value<qint64>("schemaVersion"_L1, 1),
        .jobs = jobs,
        .settings = settings ? readSettings(*settings, reading) : AppSettings(),
        .updatedAt = dateOrReadingTime(json, "updatedAt"_L1, reading),
    };
}

// Writing. Optional values without a value are left out, never written as null.

QJsonValue jsonValue(const QString& text)
{
    // One jsonValue per stored type, so putIfPresent can write an optional of any of them.
    return text;
}

QJsonValue jsonValue(qint64 number)
{
    return number;
}

QJsonValue jsonValue(const QUuid& id)
{
    return uuidText(id);
}

QJsonValue jsonValue(const QDateTime& date)
{
    return isoDateText(date);
}

QJsonValue jsonValue(const QByteArray& bytes)
{
    // Base64 text is plain ASCII, so reading it as Latin-1 keeps it exactly.
    return QString::fromLatin1(bytes.toBase64());
}

template <typename E>
requires std::is_enum_v<E> QJsonValue jsonValue(E value)
{
    // Enumerations are written by their text names, not their numbers.
    return toString(value);
}

template <typename T>
void putIfPresent(QJsonObject& object, QLatin1StringView key, const std::optional<T>& value)
{
    // A value that is absent leaves its key out, and the reader's optional reads it back as
    // absent.
    if (value)
        object.insert(key, jsonValue(*value));
}

// An unset date would be written as text no reader accepts, and the whole document would then fail to read;
// left out, it reads back as the time of reading.
void putDate(QJsonObject& object, QLatin1StringView key, const QDateTime& date)
{
    if (date.isValid())
        object.insert(key, jsonValue(date));
}

QJsonObject writeSchedule(const BackupSchedule& schedule)
{
    // Written whole, as readSchedule requires every key.
    return {
        { "kind"_L1, jsonValue(schedule.kind) },
        { "hour"_L1, schedule.hour },
        { "minute"_L1, schedule.minute },
        { "weekday"_L1, schedule.weekday },
        { "customMinutes"_L1, schedule.customMinutes },
    };
}

QJsonObject writeSource(const BackupSource& source)
{
    QJsonObject object { { "path"_L1, source.path }, { "displayName"_L1, source.displayName } };
    putIfPresent(object, "bookmark"_L1, source.bookmark);
    putIfPresent(object, "volumeIdentity"_L1, source.volumeIdentity);
    return object;
}

QJsonObject writeOptions(const TransferOptions& options)
{
    QJsonArray builtIn;
    for (const BuiltInExclusion exclusion : options.builtInExclusions)
        builtIn.append(jsonValue(exclusion));
    QJsonObject object {
        { "preservePermissions"_L1, options.preservePermissions },
        { "preserveExtendedAttributes"_L1, options.preserveExtendedAttributes },
        { "preserveOwnership"_L1, options.preserveOwnership },
        { "copySymlinks"_L1, options.copySymlinks },
        { "builtInExclusions"_L1, builtIn },
        { "customExclusions"_L1, QJsonArray::fromStringList(options.customExclusions) },
    };
    putIfPresent(object, "bandwidthLimitKBps"_L1, options.bandwidthLimitKBps);
    return object;
}

QJsonObject writeDestination(const BackupDestination& destination)
{
    QJsonObject object {
        { "id"_L1, jsonValue(destination.id) },
        { "name"_L1, destination.name },
        { "kind"_L1, jsonValue(destination.kind) },
        { "path"_L1, destination.path },
        { "host"_L1, destination.host },
        { "user"_L1, destination.user },
        { "port"_L1, destination.port },
        { "identityFile"_L1, destination.identityFile },
        { "usesJobSchedule"_L1, destination.usesJobSchedule },
        { "schedule"_L1, writeSchedule(destination.schedule) },
        { "retention"_L1, destination.retention },
        { "isEnabled"_L1, destination.isEnabled },
        { "googleFolderName"_L1, destination.googleFolderName },
    };
    // An invalid createdAt is left out and reads back as the time of reading.
    putDate(object, "createdAt"_L1, destination.createdAt);
    putIfPresent(object, "bookmark"_L1, destination.bookmark);
    putIfPresent(object, "modeOverride"_L1, destination.modeOverride);
    putIfPresent(object, "retryLimit"_L1, destination.retryLimit);
    putIfPresent(object, "retryDelaySeconds"_L1, destination.retryDelaySeconds);
    putIfPresent(object, "volumeIdentity"_L1, destination.volumeIdentity);
    putIfPresent(object, "volumeName"_L1, destination.volumeName);
    putIfPresent(object, "googleFolderID"_L1, destination.googleFolderID);
    putIfPresent(object, "googleAccount"_L1, destination.googleAccount);
    putIfPresent(object, "lastAttempt"_L1, destination.lastAttempt);
    putIfPresent(object, "lastSuccess"_L1, destination.lastSuccess);
    putIfPresent(object, "lastResult"_L1, destination.lastResult);
    putIfPresent(object, "lastError"_L1, destination.lastError);
    putIfPresent(object, "nextRun"_L1, destination.nextRun);
    return object;
}

QJsonObject writeJob(const BackupJob& job)
{
    QJsonArray destinations;
    for (const BackupDestination& destination : job.destinations)
        destinations.append(writeDestination(destination));
    // The job's schedule is always written, even when every destination uses its own.
    QJsonObject object {
        { "id"_L1, jsonValue(job.id) },
        { "name"_L1, job.name },
        { "source"_L1, writeSource(job.source) },
        { "destinations"_L1, destinations },
        { "mode"_L1, jsonValue(job.mode) },
        { "isEnabled"_L1, job.isEnabled },
        { "schedule"_L1, writeSchedule(job.schedule) },
        { "options"_L1, writeOptions(job.options) },
    };
    putDate(object, "createdAt"_L1, job.createdAt);
    return object;
}

QJsonObject writeSettings(const AppSettings& settings)
{
    QJsonObject object {
        { "launchAtLogin"_L1, settings.launchAtLogin },
        { "showMenuBarIcon"_L1, settings.showMenuBarIcon },
        { "appearance"_L1, jsonValue(settings.appearance) },
        { "openDashboardAtLogin"_L1, settings.openDashboardAtLogin },
        { "defaultMode"_L1, jsonValue(settings.defaultMode) },
        { "maxConcurrentJobs"_L1, settings.maxConcurrentJobs },
        { "retryAttempts"_L1, settings.retryAttempts },
        { "retryDelaySeconds"_L1, settings.retryDelaySeconds },
        { "historyRetentionDays"_L1, settings.historyRetentionDays },
        { "notifySuccess"_L1, settings.notifySuccess },
        { "notifyFailure"_L1, settings.notifyFailure },
        { "notifyOffline"_L1, settings.notifyOffline },
        { "notifyMissed"_L1, settings.notifyMissed },
        { "rsyncPath"_L1, settings.rsyncPath },
        { "googleClientID"_L1, settings.googleClientID },
        { "globalShortcutEnabled"_L1, settings.globalShortcutEnabled },
    };
    putIfPresent(object, "bandwidthLimitKBps"_L1, settings.bandwidthLimitKBps);
    return object;
}

} // namespace

std::expected<AppConfiguration, QString> ConfigurationCoding::decode(
    const QByteArray& bytes, const QDateTime& readingTime)
{
    // Repairs and completeness are dropped: only the configuration is returned.
    auto document = read(bytes, readingTime);
    if (!document)
        return std::unexpected(document.error());
    return std::move(document->configuration);
}

std::expected<ConfigurationCoding::ReadDocument, QString> ConfigurationCoding::read(
    const QByteArray& bytes, const QDateTime& readingTime)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The message names the parser's error and the byte offset where it was found.
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("The file is not valid JSON (%1 at byte %2).")
                                   .arg(error.errorString())
                                   .arg(error.offset));
    if (!document.isObject())
        return std::unexpected(QStringLiteral("The file does not hold a JSON object."));
    try {
        // Every date made up in this reading is this one UTC time.
        Reading reading { readingTime.toUTC(), {} };
        AppConfiguration configuration = readConfiguration(JsonObjectReader(document.object(), {}), reading);
        return ReadDocument { std::move(configuration), std::move(reading.repairs), reading.complete };
    } catch (const detail::JsonReadError& failure) {
        // Only the reader's own errors become a message; anything else thrown passes on to the
        // caller.
        return std::unexpected(failure.message);
    }
}

QByteArray ConfigurationCoding::encode(const AppConfiguration& configuration)
{
    QJsonArray jobs;
    for (const BackupJob& job : configuration.jobs)
        jobs.append(writeJob(job));
    QJsonObject document {
        { "jobs"_L1, jobs },
        { "schemaVersion"_L1, configuration.schemaVersion },
        { "settings"_L1, writeSettings(configuration.settings) },
    };
    // An invalid updatedAt is left out, like every other unset date.
    putDate(document, "updatedAt"_L1, configuration.updatedAt);
    // QJsonObject keeps its keys sorted. A "/" can only occur inside a string, so escaping every one of them
    // in the written text gives the "\/" form.
    return QJsonDocument(document).toJson(QJsonDocument::Indented).replace('/', "\\/");
}

} // namespace mv
