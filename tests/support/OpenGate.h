#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace mv::test {

// Holds every opening of one folder (as a listing opens it) and of the files in it (as a write opens them)
// until released, as a network share that stops answering holds them: the kernel asks this gate, through
// fanotify's permission events, before each opening goes on. An opening by the thread that made the gate (a
// test's main thread) is let through at once and noted, so a test of code that must never list on the main
// thread fails instead of hanging. Needs the right to administer the system (root); available() says whether
// the gate holds anything.
class OpenGate {
public:
    explicit OpenGate(const QString& folder);
    // Releases what it holds.
    ~OpenGate();
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;

    bool available() const { return m_fanotify >= 0; }
    // The thread that made the gate opened the folder.
    bool openedByOwnThread() const { return m_openedByOwnThread; }
    // Openings by other threads held now.
    int held() const;
    // Lets every opening held, and every later one, go on.
    void release();

private:
    void watch();
    // Answers the kernel that the opening whose descriptor is `fd` may go on.
    void allow(int fd);

    const pid_t m_ownThread;
    int m_fanotify = -1;
    int m_wake = -1; // an eventfd that ends the watch or releases what it holds
    std::atomic<bool> m_openedByOwnThread = false;
    std::atomic<bool> m_released = false;
    std::atomic<bool> m_ending = false;
    mutable std::mutex m_mutex;
    std::vector<int> m_held; // the held openings' descriptors
    std::thread m_watch;
};

} // namespace mv::test
