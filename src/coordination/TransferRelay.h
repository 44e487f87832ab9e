#pragma once

#include "engine/transfer/Transfer.h"
#include "model/RunProgress.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mv {

// Carries one transfer's news from its reading threads to the main thread. rsync prints a line per file,
// far more than a view can show: the readers only keep the latest sample and name in one guarded slot, which
// the main thread takes every `updateInterval` for as long as it finds news there. Only news after a quiet
// interval wakes the main thread from a reader. The start and the copy's end are handed over at once.
class TransferRelay final : public TransferListener, public std::enable_shared_from_this<TransferRelay> {
public:
    static constexpr std::chrono::milliseconds updateInterval { 100 };

    // What happened since the last delivery.
    struct News {
        bool started = false;
        std::optional<TransferProgress> sample;
        std::optional<QString> name; // the latest item written
        std::optional<TransferOutcome> copyEnded; // what the copy came to, before the transfer's own tidy
    };

    // `deliver` runs on `receiver`'s thread; it is never called once `receiver` is gone or after close().
    static std::shared_ptr<TransferRelay> create(QObject* receiver, std::function<void(const News&)> deliver);
    // Shows a reading in a live entry's figures (fraction, bytes, speed, time left, and the file counts
    // when the reading has both); its phase, message and current file are the caller's.
    static void showSample(const TransferProgress& sample, RunProgress& progress);

    void started() override;
    void sampled(const TransferProgress& sample) override;
    void transferred(const QString& name) override;
    void copyEnded(const TransferOutcome& outcome) override;

    // The items written whose names do not end with "/" (files and links, not folders), counted as they
    // were reported: complete once the transfer has returned.
    qint64 filesWritten() const { return m_filesWritten; }

    // Hands over what is still waiting now, then stops: news after this is dropped. Main thread only.
    void close();

private:
    TransferRelay(QObject* receiver, std::function<void(const News&)> deliver);
    // From a reader: news the main thread is not coming back for.
    void requestTaking();
    // Asks the main thread to take the slot now, once.
    void requestNow();
    // Main thread: takes the slot now, once.
    void deliverNow();
    // Main thread: takes the slot again in an interval, and so on while there is news.
    void takeLater();
    void takeAgain();
    void deliver(const News& news);

    QPointer<QObject> m_receiver;
    std::function<void(const News&)> m_deliver;
    std::atomic<qint64> m_filesWritten { 0 };
    std::mutex m_lock; // guards the two fields below
    News m_news;
    bool m_taking = false; // the main thread comes back for the slot by itself
    bool m_closed = false; // main thread only
};

} // namespace mv
