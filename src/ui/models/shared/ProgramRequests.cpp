/*
 * Turns the views' program-wide requests into changes of the stored settings, the banner and the
 * login item, and signals each change. Problems wait behind the banner shown, so clearing it
 * brings up the next one. Navigation is kept in a list until something connects to
 * navigationRequested. Login item changes run one at a time on workers through changeLoginItem,
 * and a read is dropped if an answer was taken after it began, as counted by m_loginItemChanges.
 * Every settings change goes through changeSettings, which stamps the configuration with the
 * clock's time and schedules its save.
 */
#include "ui/models/shared/ProgramRequests.h"

#include "coordination/LoginItemService.h"
#include "coordination/NotificationService.h"
#include "model/ConfigurationStore.h"
#include "model/FileSystemError.h"
#include "platform/Clock.h"
#include "platform/FileManager.h"
#include "platform/WorkerPool.h"

#include <QMetaMethod>
#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace mv {

ProgramRequests::ProgramRequests(ConfigurationStore& store, NotificationService& notifications,
    FileManager& fileManager, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_notifications(notifications)
    , m_fileManager(fileManager)
    , m_clock(clock)
{
}

void ProgramRequests::setBanner(std::optional<QString> banner)
{
    // A cleared banner is refilled at once with the oldest waiting problem, so clearing leaves it
    // empty only when none wait.
    if (!banner && !m_waitingBanners.isEmpty())
        banner = m_waitingBanners.takeFirst();
    if (banner == m_banner)
        return;
    m_banner = std::move(banner);
    Q_EMIT bannerChanged();
}

void ProgramRequests::tellProblem(const QString& message)
{
    // A message already shown or already waiting is dropped, so a problem reported again and again
    // appears once.
    if (m_banner == message || m_waitingBanners.contains(message))
        return;
    if (m_banner)
        m_waitingBanners.append(message);
    else
        setBanner(message);
}

void ProgramRequests::requestNavigation(const NavigationRequest& request)
{
    // An emitted request with no connected receiver would be lost, so it is kept for
    // takePendingNavigation instead.
    if (isSignalConnected(QMetaMethod::fromSignal(&ProgramRequests::navigationRequested)))
        Q_EMIT navigationRequested(request);
    else
        m_pendingNavigation.append(request);
}

QList<NavigationRequest> ProgramRequests::takePendingNavigation()
{
    return std::exchange(m_pendingNavigation, {});
}

void ProgramRequests::changeSettings(const std::function<void(AppSettings&)>& change)
{
    // Works on a copy of the configuration, then stores it with one setConfig call and schedules a
    // save.
    AppConfiguration config = m_store.config();
    change(config.settings);
    config.updatedAt = m_clock.now();
    m_store.setConfig(config);
    m_store.scheduleSave();
}

void ProgramRequests::setAppearance(AppearancePreference preference)
{
    changeSettings([preference](AppSettings& settings) { settings.appearance = preference; });
    applyAppearance();
}

void ProgramRequests::applyAppearance()
{
    Q_EMIT appearanceChanged(m_store.config().settings.appearance);
}

// The autostart entry is the login item; nothing on this platform asks for approval, so the setting
// follows what the entry is after each change. The entry is read and written on a worker, one change at a
// time: a switch flipped again meanwhile is changed once the change before it is done.
void ProgramRequests::setLaunchAtLogin(bool enabled)
{
    m_wantedLoginItem = enabled;
    // While a change is running, its loop picks up m_wantedLoginItem, so only one task exists at a
    // time; a wish set twice before it is taken keeps only the last value.
    if (!m_changingLoginItem) {
        QCoro::Task<> started = changeLoginItem();
    }
}

QCoro::Task<> ProgramRequests::changeLoginItem()
{
    const QPointer<ProgramRequests> self(this);
    m_changingLoginItem = true;
    // Each pass takes and clears the wish, so a flip made during the await adds exactly one more
    // pass. Example: on, then off, then on while the first write runs gives a second pass with
    // only the final on.
    while (const std::optional<bool> wanted = std::exchange(m_wantedLoginItem, std::nullopt)) {
        QFuture<LoginItemChange> changing = WorkerPool::run([enabled = *wanted] {
            const std::expected<void, QString> changed = LoginItemService::setEnabled(enabled);
            // On failure the entry is read back, so the setting follows what the entry really is,
            // not what was asked for.
            return LoginItemChange { changed, changed ? enabled : LoginItemService::isEnabled() };
        });
        const LoginItemChange change = co_await changing;
        // The object may be destroyed while the worker runs; in that case none of its members are
        // touched.
        if (!self)
            co_return;
        if (!change.changed)
            setBanner(change.changed.error());
        takeLoginItem(change.registered, true);
    }
    m_changingLoginItem = false;
}

QCoro::Task<> ProgramRequests::refreshLoginItemState()
{
    return readLoginItem(true);
}

QCoro::Task<> ProgramRequests::readLoginItemAgain()
{
    return readLoginItem(false);
}

QCoro::Task<> ProgramRequests::readLoginItem(bool follow)
{
    const QPointer<ProgramRequests> self(this);
    // Snapshot of the answers taken so far: if one lands during the read, this older reading is
    // discarded.
    const quint64 changes = m_loginItemChanges;
    QFuture<bool> reading = WorkerPool::run([] { return LoginItemService::isEnabled(); });
    const bool registered = co_await reading;
    // A change made meanwhile knows better than what was read before it.
    if (self && !m_changingLoginItem && changes == m_loginItemChanges)
        takeLoginItem(registered, follow);
}

void ProgramRequests::takeLoginItem(bool registered, bool follow)
{
    // Counted even when nothing changes, so any read that began before this answer is dropped.
    ++m_loginItemChanges;
    // Only a following read changes the setting, and only when it differs, so no save is scheduled
    // for nothing.
    if (follow && registered != m_store.config().settings.launchAtLogin)
        changeSettings([registered](AppSettings& settings) { settings.launchAtLogin = registered; });
    m_loginItem = registered;
    // Also when nothing changed: a switch the person flipped shows the answer again.
    Q_EMIT loginItemChanged();
}

bool ProgramRequests::loginItemRegistered() const
{
    // Until a read or change has answered, the stored setting is reported.
    return m_loginItem.value_or(m_store.config().settings.launchAtLogin);
}

void ProgramRequests::exportConfiguration()
{
    try {
        m_fileManager.reveal(m_store.exportConfiguration());
    } catch (const FileSystemError& error) {
        setBanner(QStringLiteral("The configuration could not be exported: ") + error.description());
    }
}

void ProgramRequests::requestNotificationAuthorization()
{
    m_notifications.requestAuthorization();
}

void ProgramRequests::setShortcutProblem(std::optional<QString> problem)
{
    if (m_shortcutProblem == problem)
        return;
    m_shortcutProblem = std::move(problem);
    Q_EMIT shortcutProblemChanged();
}

} // namespace mv
