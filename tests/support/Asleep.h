#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace mv::test {

// The rsync processes of this computer copying from `source`, stopped as a computer that sleeps stops them,
// and let go on when this ends. Only processes this user may signal are stopped.
class Asleep {
public:
    explicit Asleep(const QString& source);
    ~Asleep() { wake(); }
    Asleep(const Asleep&) = delete;
    Asleep& operator=(const Asleep&) = delete;

    bool stoppedAny() const { return !m_stopped.isEmpty(); }
    void wake();

private:
    QList<pid_t> m_stopped;
};

} // namespace mv::test
