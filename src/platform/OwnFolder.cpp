#include "platform/OwnFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace mv::OwnFolder {

std::optional<QString> problem(const QString& path, Links links)
{
    // Cleaned, since a path ending in "/" names what a link there points to.
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    struct stat info { };
    if (::lstat(name.constData(), &info) != 0)
        return std::nullopt;
    if (S_ISLNK(info.st_mode)) {
        if (links == Links::refuse)
            return QStringLiteral("is a link");
        // A link in a shared folder (/tmp) belongs to whoever made it, who may point it elsewhere at will.
        if (info.st_uid != ::geteuid())
            return QStringLiteral("is a link another user made");
        if (::stat(name.constData(), &info) != 0)
            return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode))
        return std::nullopt;
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("may be changed by other users");
    return std::nullopt;
}

std::optional<QString> problemNamingIt(const QString& path, Links links)
{
    const std::optional<QString> why = problem(path, links);
    if (!why)
        return std::nullopt;
    return QStringLiteral("“%1” %2").arg(QDir::toNativeSeparators(QDir::cleanPath(path)), *why);
}

} // namespace mv::OwnFolder
