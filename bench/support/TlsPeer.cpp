#include "support/TlsPeer.h"

#include "support/CurlDrive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace mv::bench {

namespace {

// The names rclone reaches Google's API, sign-in and uploads by.
constexpr char googleNames[]
    = "www.googleapis.com oauth2.googleapis.com accounts.google.com content.googleapis.com";

// Merged channels put stdout and stderr in the failure message; a failed wait, a crash or a
// nonzero exit ends the bench.
void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // What it says is shown only when it failed.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')),
            process.readAll().constData());
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

TlsPeer::TlsPeer(const QString& folder)
    : m_folder(folder)
{
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        qFatal("cannot make %s", qPrintable(folder));
    // A self-signed CA valid for one day, with an unencrypted P-256 key (-nodes).
    run("openssl",
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
            "-subj", "/CN=Marrowvale bench CA", "-keyout", dir.filePath("ca.key"), "-out",
            dir.filePath("ca.pem") });
    run("openssl",
        { "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
            "/CN=www.googleapis.com", "-keyout", dir.filePath("server.key"), "-out",
            dir.filePath("server.csr") });
    QByteArray names = "subjectAltName=IP:127.0.0.1";
    for (const QByteArray& name : QByteArray(googleNames).split(' '))
        names += ",DNS:" + name;
    writeText(
        dir.filePath("server.ext"), names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    run("openssl",
        { "x509", "-req", "-in", dir.filePath("server.csr"), "-CA", dir.filePath("ca.pem"), "-CAkey",
            dir.filePath("ca.key"), "-CAcreateserial", "-days", "1", "-extfile", dir.filePath("server.ext"),
            "-out", dir.filePath("server.pem") });

    // What rclone's namespace sees in place of the system's files.
    dir.mkpath("certs");
    QFile::copy(dir.filePath("ca.pem"), dir.filePath("certs/ca-certificates.crt"));
    writeText(dir.filePath("hosts"), QByteArray("127.0.0.1 localhost\n127.0.0.1 ") + googleNames + '\n');

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(QSslCertificate::fromPath(dir.filePath("ca.pem")));
    // Qt sockets made after this trust the CA; curl children inherit CURL_CA_BUNDLE from the
    // environment.
    QSslConfiguration::setDefaultConfiguration(trusting);
    qputenv("CURL_CA_BUNDLE", QFile::encodeName(dir.filePath("ca.pem")));
}

QUrl TlsPeer::start(QProcess& server, const QStringList& options)
{
    const QDir dir(m_folder);
    dir.mkpath("server");
    return startFakeGoogle(server, dir.filePath("server"),
        options
            + QStringList { "--port", "443", "--tls-certificate", dir.filePath("server.pem"), "--tls-key",
                dir.filePath("server.key") });
}

bool TlsPeer::hasRclone()
{
    return !QStandardPaths::findExecutable("rclone").isEmpty();
}

int TlsPeer::rcloneCopy(const QString& source, const QString& accessToken) const
{
    const QDir dir(m_folder);
    writeText(dir.filePath("rclone.conf"),
        "[bench]\ntype = drive\nclient_id = cid-123.apps.googleusercontent.com\nclient_secret = s3cr+t/=&x\n"
        "scope = drive\ntoken = {\"access_token\":\""
            + accessToken.toUtf8()
            + "\",\"token_type\":\"Bearer\",\"refresh_token\":\"none\",\"expiry\":\"2099-01-01T00:00:00Z\"}"
              "\n");
    // $1 is hosts, $2 certs, $3 rclone.conf and $4 the source, the second "sh" filling $0; exec
    // makes rclone replace the shell, so the exit code is rclone's.
    const QString script
        = QStringLiteral("mount --bind \"$1\" /etc/hosts && mount --bind \"$2\" /etc/ssl/certs "
                         "&& exec rclone --config \"$3\" copy \"$4\" bench:Bench");
    QProcess rclone;
    rclone.setProcessChannelMode(QProcess::ForwardedChannels);
    rclone.start("unshare",
        { "-m", "--propagation", "private", "sh", "-c", script, "sh", dir.filePath("hosts"),
            dir.filePath("certs"), dir.filePath("rclone.conf"), source });
    rclone.waitForFinished(-1);
    // A crash answers -1, otherwise rclone's exit code.
    return rclone.exitStatus() == QProcess::NormalExit ? rclone.exitCode() : -1;
}

} // namespace mv::bench
