#pragma once

#include "KnownHosts.h"
#include "TempDir.h"

#include "model/BackupDestination.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>

namespace mv::test {

// Debian's dropbear on 127.0.0.1 for one test: the SSH server of routers, small NAS boxes and phones, which
// refuses a command longer than 9,000 bytes. It logs in the test user (TestUsers::testUser), an ordinary
// user as on such a box, whose authorized_keys holds a key of the server's own for the server's life; its
// host key is trusted in the current user's known_hosts. Root only: it makes the test users, and runs each
// session as one.
class DropbearServer {
public:
    struct Options {
        // A folder whose programs the commands the server runs find before the system's (a busybox
        // userland, BusyboxUserland); none when empty.
        QString pathFirst = {};
        // The user it logs in, with a login shell of its own (LoginShellUser); the test user when empty.
        QString login = {};
    };

    DropbearServer();
    explicit DropbearServer(const Options& options);
    ~DropbearServer();
    DropbearServer(const DropbearServer&) = delete;
    DropbearServer& operator=(const DropbearServer&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    // The login name, and its home folder, when Options::login is empty.
    static QString user();
    static QString home();
    // The user this server logs in.
    QString login() const { return m_login; }
    // A private key without passphrase that the server accepts.
    QString identityFile() const { return m_identity; }
    // An SSH destination named "Server" for the folder `path` on this server, logging in with identityFile().
    BackupDestination destination(const QString& path) const;
    // What dropbear logged so far, for failure messages and for its reasons ("String too long").
    QByteArray log() const;

private:
    bool start();

    TempDir m_dir;
    QProcess m_dropbear;
    int m_port = 0;
    QString m_login;
    QString m_identity;
    QByteArray m_authorized; // the line added to the user's authorized_keys
    std::unique_ptr<KnownHostsEntry> m_trust;
};

} // namespace mv::test
