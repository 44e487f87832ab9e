/*
 * Tests the rsync version probe. RsyncSupport::detect runs a given executable, reads a three-part
 * version from what it prints and returns nothing when there is none. detectCached reuses an
 * answer for the same path until the file there is replaced. Each fake rsync is a shell script
 * written into a temporary folder. An environment variable set in initTestCase lets one script
 * check which environment the probe gave its child. The class also checks version ordering, the
 * installed rsync, and how probes that never exit are abandoned.
 */
#include "engine/plan/RsyncSupport.h"
#include "support/ExecutableScript.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// Writes body as an executable named rsync in dir and returns its path, which is what the probe is
// handed.
QString script(const test::TempDir& dir, const QByteArray& body)
{
    return test::executableScript(dir, QStringLiteral("rsync"), body);
}

} // namespace

namespace QTest {
// Lets QCOMPARE print an optional version when a comparison fails, as "none" when empty.
template <> char* toString(const std::optional<RsyncVersion>& version)
{
    return QTest::toString(version ? version->description() : QStringLiteral("none"));
}
} // namespace QTest

class TestRsyncSupport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Set here only: a probe that sees it was handed the test's own environment.
    void initTestCase() { qputenv("MV_PARENT_ONLY", "1"); }

    void readsTheVersion_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<RsyncVersion>>("expected");
        QTest::newRow("3.0.9") << QByteArray("echo 'rsync  version 3.0.9  protocol version 30'")
                               << std::optional(RsyncVersion { 3, 0, 9 });
        QTest::newRow("3.1.0") << QByteArray("echo 'rsync  version 3.1.0  protocol version 31'")
                               << std::optional(RsyncVersion { 3, 1, 0 });
        // Only the three numbers after "version" are taken: the protocol number 31 and the later
        // line change nothing.
        QTest::newRow("protocol number not read")
            << QByteArray("echo 'rsync  version 3.2.7  protocol version 31'; echo '  Copyright'")
            << std::optional(RsyncVersion { 3, 2, 7 });
        // Output on standard error counts, and exit status 1 does not void it. The first line
        // holds no three-part version, so 2.6.9 comes from the second.
        QTest::newRow("on standard error, failing") << QByteArray(
            "echo 'openrsync: protocol version 29' >&2; echo 'rsync version 2.6.9 compatible' >&2; exit 1")
                                                    << std::optional(RsyncVersion { 2, 6, 9 });
        QTest::newRow("nothing") << QByteArray("exit 0") << std::optional<RsyncVersion>();
        // A version with only two parts, such as 3.2, is not accepted.
        QTest::newRow("two numbers") << QByteArray("echo 'rsync version 3.2'")
                                     << std::optional<RsyncVersion>();
        // Three million bytes after the version line must not stop the version being read.
        QTest::newRow("chatty after the version")
            << QByteArray("echo 'rsync  version 3.2.7'; head -c 3000000 /dev/zero")
            << std::optional(RsyncVersion { 3, 2, 7 });
        // Prints only when the child lacks MV_PARENT_ONLY and has LC_ALL set to C.
        QTest::newRow("in the child environment")
            << QByteArray("[ -z \"$MV_PARENT_ONLY\" ] && [ \"$LC_ALL\" = C ] && echo 'rsync  version 3.2.7'")
            << std::optional(RsyncVersion { 3, 2, 7 });
    }
    void readsTheVersion()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<RsyncVersion>, expected);
        const test::TempDir dir;
        QCOMPARE(RsyncSupport::detect(script(dir, body)), expected);
    }

    // The cached probe starts a child only for an executable it has not seen answer in its present form.
    void cachedProbeRunsOncePerFile()
    {
        const test::TempDir dir;
        // Each probe appends a line to the probes file, so its line count is the number of
        // children started.
        const QString counted = "echo x >> '" + dir.filePath("probes") + "'; echo 'rsync  version 3.2.";
        const QString rsync = script(dir, (counted + "7'").toUtf8());
        const auto probes = [&] { return test::TempDir::read(dir.filePath("probes")).count('\n'); };
        QCOMPARE(RsyncSupport::detectCached(rsync), std::optional(RsyncVersion { 3, 2, 7 }));
        QCOMPARE(RsyncSupport::detectCached(rsync), std::optional(RsyncVersion { 3, 2, 7 }));
        QCOMPARE(probes(), 1);

        QFile::remove(rsync);
        // Version 12 has two digits, so this file differs in size from the one it replaces at the
        // same path.
        script(dir, (counted + "12'").toUtf8()); // another file, another size
        QCOMPARE(RsyncSupport::detectCached(rsync), std::optional(RsyncVersion { 3, 2, 12 }));
        QCOMPARE(probes(), 2);

        QFile::remove(rsync);
        // With the file gone, the cache answers nothing rather than the version seen before.
        QCOMPARE(RsyncSupport::detectCached(rsync), std::optional<RsyncVersion>());
    }

    void realRsyncIsRecentEnough()
    {
        const std::optional<RsyncVersion> version = RsyncSupport::detect(QStringLiteral("/usr/bin/rsync"));
        QVERIFY(version);
        // The installed rsync must be strictly newer than 3.1.0.
        QVERIFY((*version <=> RsyncVersion { 3, 1, 0 }) > 0);
    }

    void versionsCompareInOrder()
    {
        QVERIFY((RsyncVersion { 3, 0, 9 } < RsyncVersion { 3, 1, 0 }));
        QVERIFY((RsyncVersion { 3, 1, 0 } < RsyncVersion { 3, 1, 1 }));
        QVERIFY((RsyncVersion { 2, 9, 9 } < RsyncVersion { 3, 0, 0 }));
        QCOMPARE(RsyncVersion({ 3, 2, 7 }).description(), QStringLiteral("3.2.7"));
    }

    void givesUpOnExecutablesThatDoNotAnswer()
    {
        const test::TempDir dir;
        QVERIFY(!RsyncSupport::detect(dir.filePath(QStringLiteral("missing"))));

        // One that never exits (and ignores the polite request) is killed with what it started.
        const QString hanging = script(dir, "trap '' TERM; echo 'rsync  version 3.2.7'; sleep 600 & wait");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(RsyncSupport::detect(hanging, 500ms), std::optional<RsyncVersion>());
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestRsyncSupport)
#include "tst_RsyncSupport.moc"
