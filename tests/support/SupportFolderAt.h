#pragma once

#include <QByteArray>
#include <QString>

namespace mv::test {

// MARROWVALE_SUPPORT_DIR names `path` (a folder the test lays out, such as one inside a home folder) while
// this lives; what it named before comes back afterwards.
class SupportFolderAt {
public:
    explicit SupportFolderAt(const QString& path);
    ~SupportFolderAt();
    SupportFolderAt(const SupportFolderAt&) = delete;
    SupportFolderAt& operator=(const SupportFolderAt&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace mv::test
