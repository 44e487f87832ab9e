#pragma once

#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

namespace mv::test {

// A small exFAT or NTFS drive mounted through FUSE the way a desktop mounts a USB stick: an image file on a
// loop device, owned by root, with the modes the mount gives (0755) instead of per-file permissions, no
// links, and on NTFS the names Windows refuses refused. Unmounted, and its image removed, when destroyed.
class FuseDrive {
public:
    enum class Format { ExFat, Ntfs };

    // Formats an image of `size` bytes and mounts it at the existing empty folder `mountPoint`. When this
    // machine cannot (no root, no /dev/fuse, a tool missing, the mount refused), skipReason() says why.
    FuseDrive(Format format, const QString& mountPoint, qint64 size = 64 * 1024 * 1024);
    FuseDrive(const FuseDrive&) = delete;
    FuseDrive& operator=(const FuseDrive&) = delete;
    ~FuseDrive();

    static QString name(Format format);
    const QString& path() const { return m_mountPoint; }
    // Empty when mounted; otherwise a message for QSKIP.
    const QString& skipReason() const { return m_skipReason; }

    // The drive pulled out as its driver sees it: the driver is killed, and the mount point answers
    // "Transport endpoint is not connected" from then on. Empty once it does; otherwise what went wrong.
    QString pullOut();
    // The drive plugged in again: the dead mount goes and the same image is mounted where it was. Empty
    // when mounted; otherwise what went wrong.
    QString plugBack();

private:
    QString mount(Format format, qint64 size);
    QString attach();

    QTemporaryDir m_imageDir;
    QString m_mountPoint;
    Format m_format;
    QString m_skipReason;
    bool m_mounted = false;
};

} // namespace mv::test

Q_DECLARE_METATYPE(mv::test::FuseDrive::Format)
