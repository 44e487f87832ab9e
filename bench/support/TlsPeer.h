#pragma once

#include <QString>
#include <QUrl>

class QProcess;

namespace mv::bench {

// The fake Google server speaking TLS on 127.0.0.1:443 with a certificate of a throwaway CA made here by the
// openssl tool, and the means to reach it as Google: this process trusts the CA through Qt's default TLS
// configuration (nothing on disk or in the program changes), every curl it starts through CURL_CA_BUNDLE, and
// rclone from a private mount namespace whose /etc/hosts sends Google's API names to 127.0.0.1 and whose
// /etc/ssl/certs holds only the CA. Everything lives in `folder`.
class TlsPeer {
public:
    explicit TlsPeer(const QString& folder);

    // Starts the server with `options` (such as "--sink") in `server`; its base URL, "https://127.0.0.1:443".
    QUrl start(QProcess& server, const QStringList& options);

    // Whether rclone is there to run; the benchmark's set-up installs it.
    static bool hasRclone();
    // Runs `rclone copy SOURCE bench:Bench` with its defaults against the server, signed in with
    // `accessToken`; its exit status.
    int rcloneCopy(const QString& source, const QString& accessToken) const;

private:
    QString m_folder;
};

} // namespace mv::bench
