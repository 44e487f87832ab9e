/*
 * Batches a transfer's listener calls from its reading threads into deliveries on the receiver's
 * thread. Readers overwrite one mutex-guarded News slot; the first sample or name after a quiet
 * spell queues takeLater(), which takes the slot every updateInterval until an interval brings
 * nothing. started() and copyEnded() queue a take at once instead. close() delivers what is
 * waiting, and later news is dropped.
 */
#include "coordination/TransferRelay.h"

#include <QMetaObject>
#include <QTimer>

namespace mv {

namespace {

bool isEmpty(const TransferRelay::News& news)
{
    return !news.started && !news.sample && !news.name && !news.copyEnded;
}

} // namespace

std::shared_ptr<TransferRelay> TransferRelay::create(
    QObject* receiver, std::function<void(const News&)> deliver)
{
    return std::shared_ptr<TransferRelay>(new TransferRelay(receiver, std::move(deliver)));
}

void TransferRelay::showSample(const TransferProgress& sample, RunProgress& progress)
{
    progress.fraction = sample.fraction;
    progress.bytesTransferred = sample.bytesTransferred;
    progress.bytesPerSecond = sample.bytesPerSecond;
    progress.etaSeconds = sample.etaSeconds;
    // A reading with only one of the counts leaves both previous counts as they were.
    if (sample.filesTotal && sample.filesDone) {
        progress.filesTotal = *sample.filesTotal;
        progress.filesCompleted = *sample.filesDone;
    }
}

TransferRelay::TransferRelay(QObject* receiver, std::function<void(const News&)> deliver)
    : m_receiver(receiver)
    , m_deliver(std::move(deliver))
{
}

void TransferRelay::started()
{
    {
        std::lock_guard guard(m_lock);
        m_news.started = true;
    }
    // A start is asked for on its own, so a pending pause or the "running" phase never waits for a batch.
    requestNow();
}

void TransferRelay::sampled(const TransferProgress& sample)
{
    bool request = false;
    {
        std::lock_guard guard(m_lock);
        m_news.sample = sample;
        // Only the call that turns m_taking on asks the main thread; later news waits in the slot
        // for the take already coming.
        request = !std::exchange(m_taking, true);
    }
    if (request)
        requestTaking();
}

void TransferRelay::transferred(const QString& name)
{
    // Atomic and outside the lock, as readers report from their own threads; names ending with "/"
    // are folders.
    if (!name.endsWith(u'/'))
        ++m_filesWritten;
    bool request = false;
    {
        std::lock_guard guard(m_lock);
        m_news.name = name;
        request = !std::exchange(m_taking, true);
    }
    if (request)
        requestTaking();
}

// What arrived is the run's to tell from now on, even if it can wait for nothing more of the transfer.
void TransferRelay::copyEnded(const TransferOutcome& outcome)
{
    {
        std::lock_guard guard(m_lock);
        m_news.copyEnded = outcome;
    }
    requestNow();
}

void TransferRelay::requestNow()
{
    // With the receiver gone the request is dropped; otherwise the queued lambda keeps the relay
    // alive until it runs.
    if (QObject* receiver = m_receiver.data())
        QMetaObject::invokeMethod(
            receiver, [self = shared_from_this()] { self->deliverNow(); }, Qt::QueuedConnection);
}

void TransferRelay::requestTaking()
{
    if (QObject* receiver = m_receiver.data())
        QMetaObject::invokeMethod(
            receiver, [self = shared_from_this()] { self->takeLater(); }, Qt::QueuedConnection);
}

void TransferRelay::takeLater()
{
    if (QObject* receiver = m_receiver.data())
        QTimer::singleShot(updateInterval, receiver, [self = shared_from_this()] { self->takeAgain(); });
}

void TransferRelay::takeAgain()
{
    News news;
    bool again = false;
    {
        std::lock_guard guard(m_lock);
        news = std::exchange(m_news, News {});
        // After an interval without news the next news wakes the main thread again.
        again = !isEmpty(news) && !m_closed;
        m_taking = again;
    }
    if (again)
        takeLater();
    deliver(news);
}

void TransferRelay::deliverNow()
{
    News news;
    {
        std::lock_guard guard(m_lock);
        news = std::exchange(m_news, News {});
    }
    deliver(news);
}

void TransferRelay::deliver(const News& news)
{
    // Readers may still fill the slot after close(); what is taken then is dropped here.
    if (m_closed || !m_receiver || isEmpty(news))
        return;
    m_deliver(news);
}

void TransferRelay::close()
{
    // Delivers before setting m_closed, as deliver() drops everything once it is set.
    deliverNow();
    m_closed = true;
}

} // namespace mv
