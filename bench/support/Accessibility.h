#pragma once

#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace mv::bench {

// One node of a program's accessibility tree, as a screen reader reaches it over AT-SPI.
struct AccessibleNode {
    QString service;
    QString path;
};

// A screen reader's view of the programs on the session bus's accessibility bus (which asking for its
// address starts); a Qt program started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON joins it.
class AccessibilityClient {
public:
    AccessibilityClient();

    // The bus name of the program whose root is called `name`, once it has joined.
    std::optional<QString> program(const QString& name);
    // The first node in the program's windows whose name `matches`, depth first.
    std::optional<AccessibleNode> find(
        const QString& service, const std::function<bool(const QString&)>& matches);
    std::optional<AccessibleNode> find(const QString& service, const QString& name);
    // A screen reader's press: the node's first action.
    bool press(const AccessibleNode& node);

    QString address() const { return m_address; }

private:
    QString m_address;
    QDBusConnection m_bus;
};

// Asks the program's accessibility root for its name, one question after the other, on a thread and a
// connection of its own. The program answers on its main (GUI) thread, so the longest wait for an answer is
// at least that thread's longest turn, as a person meets it, measured from outside.
class RootPinger {
public:
    RootPinger(const QString& address, const QString& service);
    ~RootPinger();
    RootPinger(const RootPinger&) = delete;
    RootPinger& operator=(const RootPinger&) = delete;

    // Stops asking; answers the longest round trip in milliseconds (a question never answered counts for
    // the time it was waited for).
    double stop();
    int questions() const { return m_questions; }

private:
    std::atomic<bool> m_stopping { false };
    double m_longestMs = 0;
    int m_questions = 0;
    std::thread m_thread;
};

} // namespace mv::bench
