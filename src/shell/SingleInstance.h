#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace mv {

// One running program per user and support folder. The first to start holds a lock in the support folder
// and listens on a local socket beside it; a later start finds the lock held by a live process, asks the
// first to show itself, and ends. A folder where no lock can be made (read-only, full) is no sign of another
// instance: the program then runs unguarded, and its store and history tell the user what cannot be written.
// Nor is a folder that is not the user's alone, or a lock's place held by a link, a pipe or a folder:
// nothing there is read, since a lock planted there could hold every launch.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        acquired, // this process is the one instance
        heldElsewhere, // a live process holds the lock: ask it to reopen
        unavailable, // no lock could be taken or checked; problem() says why
    };
    Q_ENUM(Claim)

    // The lock in a support folder, tried. Taking it writes and syncs a file, which can happen on another
    // thread before the program has its application, while that connects to the display.
    struct Lock {
        std::unique_ptr<QLockFile> file; // none when the lock was not tried
        bool taken = false;
        int failure = 0; // errno of the attempt when not taken
        QString refusal; // why the lock was not tried: the folder or what stands at the lock's place
    };
    static Lock tryLock(const QString& supportFolder);

    // With `lock` tried already, or to be tried by acquire().
    explicit SingleInstance(
        const QString& supportFolder, std::optional<Lock> lock = std::nullopt, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock unless it was tried, and starts listening when it is this process's.
    Claim acquire();
    // Why the lock or the socket could not be made; empty when nothing went wrong.
    const QString& problem() const { return m_problem; }
    // Asks the instance that holds the lock to show itself; true when it heard the request.
    bool askToReopen(int timeoutMs = 2000) const;

Q_SIGNALS:
    // Another start asked this instance to show itself.
    void reopenRequested();

private:
    bool holderIsAlive() const;
    void listen();

    QString m_supportFolder;
    QString m_socketPath;
    std::optional<Lock> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    QString m_problem;
};

} // namespace mv
