/*
 * Starts the fake Google server as a python child process and talks to it through curl child
 * processes. Control calls go to its /__fake/ endpoints. startArguments and putArguments build
 * curl config blocks for Drive's resumable upload start and PUT; callers join them with "next" and
 * hand the file to curlConfig, so one curl process runs them all in turn.
 */
#include "support/CurlDrive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace mv::bench {

QUrl startFakeGoogle(QProcess& server, const QString& folder, const QStringList& options)
{
    const QString repository = qEnvironmentVariable("MV_SOURCE_DIR", QStringLiteral(MV_SOURCE_DIR));
    const QString readyPath = QDir(folder).filePath(QStringLiteral("ready"));
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("/usr/bin/python3"),
        QStringList {
            "-B", repository + "/tests/fake_google/fake_google.py", "--port", "0", "--ready-file", readyPath }
            + options);
    QFile ready(readyPath);
    // The server writes its base URL into the ready file once listening on the port it picked
    // (port 0 is asked for); this polls every 20 ms and stops the bench if the process has already
    // ended.
    while (!ready.open(QIODevice::ReadOnly)) {
        if (server.state() == QProcess::NotRunning)
            qFatal("the fake Google server did not start (%s)", qPrintable(options.join(' ')));
        QThread::msleep(20);
    }
    return QUrl(QString::fromUtf8(ready.readAll()));
}

QByteArray control(const QUrl& base, const QByteArray& method, const QString& path, const QByteArray& body)
{
    QProcess curl;
    // With -f curl prints nothing on an HTTP error status, so a failed control call answers empty
    // bytes.
    QStringList arguments { "-sf", "-X", QString::fromLatin1(method), base.toString() + "/__fake/" + path };
    if (!body.isEmpty())
        arguments << "--data-binary" << QString::fromUtf8(body);
    curl.start("curl", arguments);
    curl.waitForFinished(-1);
    return curl.readAllStandardOutput();
}

QByteArray curlConfig(const QString& path)
{
    QProcess curl;
    curl.start("curl", { "-s", "-K", path });
    curl.waitForFinished(-1);
    return curl.readAllStandardOutput();
}

QString startArguments(const QUrl& base, const QString& token, qint64 size, const QString& name)
{
    // The write-out prints each upload's session URL from its Location header on a line of its
    // own, one line per config block.
    return QStringLiteral("url = \"%1/upload/drive/v3/files?uploadType=resumable\"\nrequest = \"POST\"\n"
                          "header = \"Authorization: Bearer %2\"\nheader = \"Content-Type: application/json; "
                          "charset=utf-8\"\nheader = \"X-Upload-Content-Type: application/octet-stream\"\n"
                          "header = \"X-Upload-Content-Length: %3\"\n"
                          "data-binary = \"{\\\"name\\\":\\\"%4\\\",\\\"parents\\\":[\\\"root\\\"]}\"\n"
                          "output = \"/dev/null\"\nwrite-out = \"%header{location}\\n\"\n")
        .arg(base.toString(), token, QString::number(size), name);
}

QString putArguments(const QString& session, const QString& part, const QString& range)
{
    // An empty range leaves out the Content-Range header altogether.
    return QStringLiteral("url = \"%1\"\nrequest = \"PUT\"\nupload-file = \"%2\"\n"
                          "header = \"Content-Type: application/octet-stream\"\n%3output = \"/dev/null\"\n")
        .arg(session, part, range.isEmpty() ? QString() : "header = \"Content-Range: " + range + "\"\n");
}

} // namespace mv::bench
