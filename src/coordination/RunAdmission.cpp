/*
 * Keeps track of which run holds which destination folder and decides when queued runs and waiting
 * retries may go. m_holdings maps each run's key to its folder, the names its messages use and how
 * it holds that folder; m_queue keeps queued runs in the order they were admitted; m_retries lists
 * the retries suspended in waitForFolder(). append() records a queued hold, takeStartable() turns
 * the first startable run's hold active, release() drops a hold to none but keeps the folder, and
 * remove() forgets a queued run entirely. freedRetries() hands the caller the retries it may now
 * wake.
 */
#include "coordination/RunAdmission.h"

#include <algorithm>
#include <chrono>

namespace mv {

namespace {

// A retry waits for its folder until it is woken as freed; a timer holds at most about 24 days, so the
// wait is one of a day, begun again while the folder stays busy.
constexpr std::chrono::seconds folderWaitStep { 86'400 };

// The key pairs job and destination, so one job running to two destinations makes two separate
// keys.
RunKey keyOf(const QueuedRun& run)
{
    return RunKey { run.job.id, run.destination.id };
}

} // namespace

RunAdmission::RunAdmission(Clock& clock)
    : m_clock(clock)
{
}

// Queued holds count here as well as active ones, so a second admission is named a writer even
// while the first run still waits in the queue.
std::optional<RunAdmission::Writer> RunAdmission::liveWriter(const QString& folder, const RunKey& key) const
{
    return holder(folder, key, false);
}

std::optional<QString> RunAdmission::folderOf(const RunKey& key) const
{
    // release() leaves the holding in place, so this still answers for a run that let go; only
    // remove() forgets the folder.
    const auto it = m_holdings.constFind(key);
    return it == m_holdings.cend() ? std::nullopt : it->folder;
}

std::optional<RunAdmission::Writer> RunAdmission::holder(
    const QString& folder, const RunKey& except, bool activeOnly) const
{
    for (auto it = m_holdings.cbegin(); it != m_holdings.cend(); ++it) {
        const bool holds = activeOnly ? it->hold == Hold::active : it->hold != Hold::none;
        // A holding whose folder is still unknown never matches, since an empty optional never
        // equals one with a value. When several runs hold the folder, the one named depends on the
        // hash's iteration order.
        if (holds && it.key() != except && it->folder == std::optional(folder))
            return it->writer;
    }
    return std::nullopt;
}

QString RunAdmission::queuedText(const std::optional<Writer>& writer)
{
    return writer ? writingElsewhereText(*writer) : QStringLiteral("Waiting for a free slot");
}

QString RunAdmission::writingElsewhereText(const Writer& other)
{
    return other.jobName + QStringLiteral(" is already writing to ") + other.destinationPath + u'.';
}

void RunAdmission::append(QueuedRun run, std::optional<QString> folder)
{
    m_holdings.insert(keyOf(run),
        Holding { std::move(folder), Writer { run.job.name, run.destination.displayPath() }, Hold::queued });
    m_queue.append(std::move(run));
}

void RunAdmission::settle(const RunKey& key, const QString& folder)
{
    // A key with no holding, such as a run removed meanwhile, is ignored; the hold itself stays as
    // it was.
    if (const auto it = m_holdings.find(key); it != m_holdings.end())
        it->folder = folder;
}

std::optional<QueuedRun> RunAdmission::takeStartable(qint64 limit)
{
    // The limit is kept within 1 to 4: a limit of 0 acts as 1, and with one run active nothing
    // more starts.
    if (activeCount() >= std::clamp<qint64>(limit, 1, 4))
        return std::nullopt;
    // Only active holds block here, so a run whose folder is busy is skipped and later runs for
    // other folders may still start ahead of it.
    const auto chosen = std::find_if(m_queue.begin(), m_queue.end(), [this](const QueuedRun& queued) {
        const std::optional<QString> folder = m_holdings.value(keyOf(queued)).folder;
        return folder && !holder(*folder, keyOf(queued), true);
    });
    if (chosen == m_queue.end())
        return std::nullopt;
    QueuedRun run = std::move(*chosen);
    m_queue.erase(chosen);
    m_holdings[keyOf(run)].hold = Hold::active;
    return run;
}

std::optional<QueuedRun> RunAdmission::remove(const RunKey& key)
{
    const auto sameKey = [&key](const QueuedRun& queued) { return keyOf(queued) == key; };
    const auto first = std::find_if(m_queue.cbegin(), m_queue.cend(), sameKey);
    if (first == m_queue.cend())
        return std::nullopt;
    QueuedRun removed = *first;
    // Every queue entry with the key goes, but only the first is answered.
    m_queue.removeIf(sameKey);
    m_holdings.remove(key);
    return removed;
}

void RunAdmission::release(const RunKey& key)
{
    if (const auto it = m_holdings.find(key); it != m_holdings.end())
        it->hold = Hold::none;
}

qint64 RunAdmission::activeCount() const
{
    return std::count_if(m_holdings.cbegin(), m_holdings.cend(),
        [](const Holding& held) { return held.hold == Hold::active; });
}

QCoro::Task<> RunAdmission::waitForFolder(
    RunKey key, std::shared_ptr<RunTicket> ticket, std::function<void(const Writer&)> waiting)
{
    // A started run's folder is known.
    const QString folder = m_holdings.value(key).folder.value_or(QString());
    // A free folder is taken at once, without suspending.
    std::optional<Writer> other = holder(folder, key, true);
    if (!other) {
        m_holdings[key].hold = Hold::active;
        co_return;
    }
    waiting(*other);
    // Registering the retry lets freedRetries() and tell() find it; `told` starts as the writer
    // just reported, so that writer is not reported twice.
    m_retries.append(WaitingRetry { key, std::move(waiting), *other });
    while (!ticket->stopping()) {
        Sleep sleep(m_clock, folderWaitStep);
        // Pointing the ticket at the current sleep lets whoever wakes the run cut the day-long
        // step short.
        ticket->wait = &sleep;
        auto sleeping = sleep.wait();
        co_await sleeping;
        // An abandoned run's admission may be gone with its coordinator, which does not wait for this wait.
        if (ticket->abandoned)
            co_return;
        if (ticket->cancelled)
            break;
        // Freed (holding the folder already), a day gone by, or the run asked for again.
        other = holder(folder, key, true);
        if (!other) {
            m_holdings[key].hold = Hold::active;
            break;
        }
        // Still busy: reported only when the writer has changed since the last report.
        tell(key, *other);
    }
    // Reached after a cancel, a stop or taking the folder, so the retry stops being offered; the
    // abandoned path returns earlier and touches nothing.
    m_retries.removeIf([&key](const WaitingRetry& retry) { return retry.key == key; });
}

QList<RunKey> RunAdmission::freedRetries()
{
    QList<RunKey> freed;
    // By key, not by reference: telling a retry runs the caller's code.
    const QList<RunKey> waiting = [this] {
        QList<RunKey> keys;
        for (const WaitingRetry& retry : std::as_const(m_retries))
            keys.append(retry.key);
        return keys;
    }();
    for (const RunKey& key : waiting) {
        Holding& holding = m_holdings[key];
        // Already active means freed earlier and not yet resumed, so it is not answered twice.
        if (holding.hold == Hold::active)
            continue;
        if (const std::optional<Writer> other = holder(holding.folder.value_or(QString()), key, true)) {
            tell(key, *other);
            continue;
        }
        // Taking the folder before the next key is looked at settles ties: with two retries on one
        // folder, the first gets it and the second is told the first now writes there.
        holding.hold = Hold::active;
        freed.append(key);
    }
    return freed;
}

void RunAdmission::tell(const RunKey& key, const Writer& other)
{
    const auto retry = std::find_if(m_retries.begin(), m_retries.end(),
        [&key](const WaitingRetry& waiting) { return waiting.key == key; });
    if (retry == m_retries.end() || retry->told == other)
        return;
    retry->told = other;
    retry->waiting(other);
}

} // namespace mv
