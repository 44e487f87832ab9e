#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace mv::test {

// The folder `folder` shown at the existing empty folder `mountPoint` as a share whose mount decides every
// mode and owner shows it: through bindfs, every folder and file shows the modes 0777 (with nothing a chmod
// could change) and this user's files show as the user `uid`'s, as a Windows or Samba share mounted with
// dir_mode=0777 and another user's uid= does. Unmounted when destroyed.
class ForcedModesShare {
public:
    ForcedModesShare(const QString& folder, const QString& mountPoint, uint uid, uint gid);
    // The same share showing each file's own owner.
    ForcedModesShare(const QString& folder, const QString& mountPoint);
    ForcedModesShare(const ForcedModesShare&) = delete;
    ForcedModesShare& operator=(const ForcedModesShare&) = delete;
    ~ForcedModesShare();

    // Empty when bindfs started; otherwise a message for QSKIP.
    const QString& skipReason() const { return m_skipReason; }
    // Whether the share is mounted now (wait for it with QTRY_VERIFY).
    bool isMounted() const;

private:
    // Starts bindfs forcing the modes, with `owners` (options of bindfs's) deciding the owners shown.
    void start(const QString& folder, const QStringList& owners);

    QString m_mountPoint;
    QProcess m_bindfs;
    QString m_skipReason;
};

} // namespace mv::test
