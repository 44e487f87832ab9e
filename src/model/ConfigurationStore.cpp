#include "model/ConfigurationStore.h"

#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/ConfigurationCoding.h"
#include "model/ConfigurationFile.h"
#include "model/FileSystemError.h"
#include "model/IsoDate.h"
#include "model/Redactor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace mv {

namespace {

using namespace std::chrono_literals;

constexpr auto saveDelay = 250ms;

// A save killed before it finished leaves its temporary beside the document (where the file system offers
// no unnamed temporaries): the document's name, a point and six letters. Nothing else removes them, and
// each holds a whole document.
void removeStaleTemporaries(const QString& folder)
{
    static const QRegularExpression temporary(
        QStringLiteral(R"(^(config|Marrowvale-config-.+)\.json\.[A-Za-z]{6}$)"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (temporary.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

// What tells two contents of config.json apart.
QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString notSavedNotice(const QString& what)
{
    return what + QStringLiteral(" It was left as it is, and changes made now will not be saved.");
}

QString repairedNotice(const QStringList& repairs)
{
    constexpr qsizetype listed = 5;
    QString notice
        = QStringLiteral("Some values in the saved configuration could not be used as they were and "
                         "were repaired: ")
        + repairs.first(std::min(listed, repairs.size())).join(QStringLiteral("; "));
    if (repairs.size() > listed)
        notice += QStringLiteral("; and %1 more").arg(repairs.size() - listed);
    return notice + u'.';
}

QString configurationPathIn(const QString& supportFolder)
{
    return QDir(supportFolder).filePath(QStringLiteral("config.json"));
}

} // namespace

ConfigurationStore::Reading ConfigurationStore::read(const QString& supportFolder, const QDateTime& now)
{
    // Nothing is read from a folder another user could have written to; the store says so as it loads.
    if (AppPaths::refusal(supportFolder))
        return {};
    Reading reading { ConfigurationFile::read(configurationPathIn(supportFolder)), std::nullopt };
    if (reading.contents.state == ConfigurationFile::Contents::State::read)
        reading.decoded = ConfigurationCoding::read(reading.contents.bytes, now);
    return reading;
}

ConfigurationStore::ConfigurationStore(const QString& supportFolder, Clock& clock, QObject* parent)
    : ConfigurationStore(supportFolder, read(supportFolder, clock.now()), clock, parent)
{
}

ConfigurationStore::ConfigurationStore(
    const QString& supportFolder, Reading reading, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_supportFolder(supportFolder)
    , m_clock(clock)
{
    load(std::move(reading));
}

QString ConfigurationStore::configurationPath() const
{
    return configurationPathIn(m_supportFolder);
}

void ConfigurationStore::load(Reading reading)
{
    m_config = AppConfiguration::create(m_clock.now());
    // Another user could have planted any document there (with any program as rsync), and could read every
    // path and job saved there: the defaults are used, and nothing is saved.
    if (const std::optional<QString> refusal = AppPaths::refusal(m_supportFolder)) {
        m_fileProtected = true;
        setLoadError(*refusal);
        return;
    }
    try {
        AppPaths::ensureDirectories(m_supportFolder);
    } catch (const FileSystemError&) {
        // Reading below then finds no file (defaults) or cannot read it (protected); both are handled there.
    }
    removeStaleTemporaries(m_supportFolder);

    const QString path = configurationPath();
    // A reading made ahead of the store may be older than the file: the process before this one writes it
    // as it ends.
    if (ConfigurationFile::stampOf(path) != reading.contents.stamp)
        reading = read(m_supportFolder, m_clock.now());
    const ConfigurationFile::Contents& contents = reading.contents;
    m_fileStamp = contents.stamp;
    m_fileDigest = digestOf(contents.bytes);
    switch (contents.state) {
    case ConfigurationFile::Contents::State::missing:
        return;
    case ConfigurationFile::Contents::State::unreadable:
        m_fileProtected = true;
        setLoadError(notSavedNotice(QStringLiteral("The saved configuration “%1” could not be read: %2.")
                                        .arg(QDir::toNativeSeparators(path), contents.problem)));
        return;
    case ConfigurationFile::Contents::State::read:
        break;
    }

    auto& decoded = *reading.decoded;
    if (decoded) {
        m_config = std::move(decoded->configuration);
        // Saved at once, so the next launch reads the same ids and has nothing to repair again.
        if (!decoded->repairs.isEmpty()) {
            setLoadError(repairedNotice(decoded->repairs));
            saveNow();
        } else if (decoded->complete) {
            m_savedAs = contents.stamp;
        }
        return;
    }
    const auto copy = ConfigurationFile::keepCorruptCopy(m_supportFolder, contents.bytes, m_clock.now());
    if (copy) {
        setLoadError(
            QStringLiteral("The saved configuration could not be read. A copy was kept at %1.").arg(*copy));
    } else {
        m_fileProtected = true;
        setLoadError(notSavedNotice(QStringLiteral(
            "The saved configuration “%1” could not be read, and no copy of it could be kept: %2.")
                                        .arg(QDir::toNativeSeparators(path), copy.error())));
    }
}

void ConfigurationStore::setConfig(const AppConfiguration& config)
{
    m_config = config;
    noteChanged();
}

void ConfigurationStore::noteChanged()
{
    m_savedAs.reset();
    Q_EMIT changed();
}

void ConfigurationStore::setLoadError(const QString& message)
{
    m_loadError = message;
    Q_EMIT changed();
    Q_EMIT loadErrorChanged();
}

bool ConfigurationStore::saveNow()
{
    if (m_pendingSave) {
        m_pendingSave->cancel();
        m_pendingSave.reset();
    }
    // The error text set at load already tells the user that nothing is saved.
    if (m_fileProtected)
        return false;
    const QString path = configurationPath();
    if (!keepEditedFile(path))
        return false;
    try {
        AppPaths::ensureDirectories(m_supportFolder);
        const QByteArray document = ConfigurationCoding::encode(m_config);
        AtomicFile::writeOwn(path, document);
        m_savedAs = m_fileStamp = ConfigurationFile::stampOf(path);
        m_fileDigest = digestOf(document);
        return true;
    } catch (const FileSystemError& error) {
        setLoadError(QStringLiteral("The configuration could not be saved: ") + error.description());
        return false;
    }
}

// A config.json that someone else wrote since this store read or wrote it (edited by hand while the program
// runs) is kept aside before the document replaces it, and the person is told where; one that cannot be
// kept is not replaced at all.
bool ConfigurationStore::keepEditedFile(const QString& path)
{
    const std::optional<ConfigurationFile::Stamp> found = ConfigurationFile::stampOf(path);
    if (!found || found == m_fileStamp)
        return true;
    // Something that is no file of the user's (a link) is refused by the write itself; a file written
    // again with the same bytes (an editor's save without a change) loses nothing.
    const ConfigurationFile::Contents edited = ConfigurationFile::read(path);
    if (edited.state != ConfigurationFile::Contents::State::read || digestOf(edited.bytes) == m_fileDigest) {
        m_fileStamp = found;
        return true;
    }
    const auto copy = ConfigurationFile::keepEditedCopy(m_supportFolder, edited.bytes, m_clock.now());
    if (!copy) {
        m_fileProtected = true;
        setLoadError(notSavedNotice(QStringLiteral(
            "“%1” was changed outside Marrowvale while it was running, and no copy of it could "
            "be kept: %2.")
                                        .arg(QDir::toNativeSeparators(path), copy.error())));
        return false;
    }
    m_fileStamp = found;
    setLoadError(
        QStringLiteral("“%1” was changed outside Marrowvale while it was running. Marrowvale saved its "
                       "own settings in its place and kept the changed file at %2; to use it, quit "
                       "Marrowvale and put it back as config.json.")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(*copy)));
    return true;
}

bool ConfigurationStore::saveChanges()
{
    // Set only while no change waits for a save: no pending save is left behind.
    if (m_savedAs && ConfigurationFile::stampOf(configurationPath()) == m_savedAs)
        return true;
    return saveNow();
}

void ConfigurationStore::scheduleSave()
{
    if (m_pendingSave)
        m_pendingSave->cancel();
    // The alarm dies with the store, so a save still pending then is dropped.
    m_pendingSave = m_clock.after(saveDelay, [self = QPointer<ConfigurationStore>(this)] {
        if (self)
            self->saveNow();
    });
}

std::optional<BackupJob> ConfigurationStore::job(const QUuid& id) const
{
    for (const BackupJob& candidate : m_config.jobs) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

void ConfigurationStore::finishEdit()
{
    m_config.updatedAt = m_clock.now().toUTC();
    noteChanged();
    scheduleSave();
}

void ConfigurationStore::addJob(const BackupJob& job)
{
    m_config.jobs.append(job);
    finishEdit();
}

void ConfigurationStore::replaceJob(const BackupJob& job)
{
    for (BackupJob& existing : m_config.jobs) {
        if (existing.id == job.id) {
            existing = job;
            finishEdit();
            return;
        }
    }
    addJob(job);
}

void ConfigurationStore::deleteJob(const QUuid& id)
{
    m_config.jobs.removeIf([&](const BackupJob& job) { return job.id == id; });
    finishEdit();
}

std::optional<BackupJob> ConfigurationStore::duplicateJob(const QUuid& id)
{
    std::optional<BackupJob> copy = job(id);
    if (!copy)
        return std::nullopt;
    const QDateTime now = m_clock.now().toUTC();
    copy->id = QUuid::createUuid();
    copy->name += QStringLiteral(" Copy");
    copy->createdAt = now;
    for (BackupDestination& destination : copy->destinations) {
        destination.id = QUuid::createUuid();
        destination.createdAt = now;
        destination.lastAttempt.reset();
        destination.lastSuccess.reset();
        destination.lastResult.reset();
        destination.lastError.reset();
        destination.nextRun.reset();
    }
    addJob(*copy);
    return copy;
}

void ConfigurationStore::updateDestination(
    const QUuid& jobID, const QUuid& destinationID, const std::function<void(BackupDestination&)>& change)
{
    const auto owner = std::find_if(m_config.jobs.begin(), m_config.jobs.end(),
        [&](const BackupJob& candidate) { return candidate.id == jobID; });
    if (owner == m_config.jobs.end())
        return;
    BackupDestination* destination = owner->destination(destinationID);
    if (!destination)
        return;
    change(*destination);
    finishEdit();
}

QString ConfigurationStore::exportConfiguration() const
{
    AppPaths::ensureDirectories(m_supportFolder);
    const QString stamp = isoDateText(m_clock.now()).replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString path
        = QDir(m_supportFolder).filePath(QStringLiteral("Marrowvale-config-%1.json").arg(stamp));
    // The copy is meant to be sent, and an earlier build may have stored a last error unmasked.
    AppConfiguration shared = m_config;
    for (BackupJob& job : shared.jobs) {
        for (BackupDestination& destination : job.destinations) {
            if (destination.lastError)
                destination.lastError = Redactor::redact(*destination.lastError);
        }
    }
    AtomicFile::writeOwn(path, ConfigurationCoding::encode(shared));
    return path;
}

} // namespace mv
