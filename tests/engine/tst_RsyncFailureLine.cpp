#include "engine/DestinationFailure.h"
#include "engine/RsyncFailureLine.h"
#include "engine/RsyncItemFailure.h"

#include <QtTest>

using mv::RsyncFailureLine;
using Operation = RsyncFailureLine::Operation;

Q_DECLARE_METATYPE(RsyncFailureLine::Operation)

class tst_RsyncFailureLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // rsync's lines about an item, as rsync 3.2 and later print them (with the side that failed) and as rsync
    // 3.1 does (without it, and so every line a server of that age sends): what was tried, on which side,
    // on what, and why. The destination's failures and the summary's items are read from the same reading,
    // so they agree on every line.
    void readsLinesWithAndWithoutTheirRole_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("atDestination");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("secondPath");
        QTest::addColumn<int>("code");
        // rsync 3.2 and later
        QTest::newRow("a folder's time")
            << R"(rsync: [generator] failed to set times on "/srv/shared/.": Operation not permitted (1))"
            << Operation::setTime << true << "/srv/shared/."
            << "" << 1;
        QTest::newRow("a file's permissions")
            << R"(rsync: [generator] failed to set permissions on "/srv/shared/c.txt": Operation not permitted (1))"
            << Operation::setPermissions << true << "/srv/shared/c.txt"
            << "" << 1;
        QTest::newRow("a folder's group")
            << R"(rsync: [generator] chgrp "/srv/shared/." failed: Operation not permitted (1))"
            << Operation::setGroup << true << "/srv/shared/."
            << "" << 1;
        QTest::newRow("a file's owner")
            << R"(rsync: [generator] chown "/srv/shared/a" failed: Operation not permitted (1))"
            << Operation::setOwner << true << "/srv/shared/a"
            << "" << 1;
        QTest::newRow("a temporary file")
            << R"(rsync: [receiver] mkstemp "/t/.rsync-partial/a:b.txt.N4zPwS" failed: Invalid argument (22))"
            << Operation::createFile << true << "/t/.rsync-partial/a:b.txt.N4zPwS"
            << "" << 22;
        QTest::newRow("a link and its target")
            << R"(rsync: [generator] symlink "/t/sub/lnk" -> "no where" failed: Function not implemented (38))"
            << Operation::makeLink << true << "/t/sub/lnk"
            << "no where" << 38;
        QTest::newRow("a folder, the role capitalised")
            << R"(rsync: [Receiver] mkdir "/media/ana/Backup SSD/Documents" failed: Permission denied (13))"
            << Operation::makeFolder << true << "/media/ana/Backup SSD/Documents"
            << "" << 13;
        QTest::newRow("a write, an escaped byte")
            << R"(rsync: [receiver] write failed on "/t/caf\#351.bin": Disk quota exceeded (122))"
            << Operation::writeFile << true << QStringLiteral("/t/caf\uFFFD.bin") << "" << 122;
        QTest::newRow("a source file")
            << R"(rsync: [sender] send_files failed to open "/s/locked.txt": Permission denied (13))"
            << Operation::openFile << false << "/s/locked.txt"
            << "" << 13;
        QTest::newRow("a folder listed at the destination")
            << R"(rsync: [generator] opendir "/t/old" failed: Permission denied (13))"
            << Operation::openFolder << true << "/t/old"
            << "" << 13;
        // rsync 3.1
        QTest::newRow("3.1, a folder's time")
            << R"(rsync: failed to set times on "/srv/shared/.": Operation not permitted (1))"
            << Operation::setTime << true << "/srv/shared/."
            << "" << 1;
        QTest::newRow("3.1, a folder's group")
            << R"(rsync: chgrp "/srv/shared/." failed: Operation not permitted (1))" << Operation::setGroup
            << true << "/srv/shared/."
            << "" << 1;
        QTest::newRow("3.1, a temporary file")
            << R"(rsync: mkstemp "/t/.rsync-partial/a:b.txt.N4zPwS" failed: Invalid argument (22))"
            << Operation::createFile << true << "/t/.rsync-partial/a:b.txt.N4zPwS"
            << "" << 22;
        QTest::newRow("3.1, a rename")
            << R"(rsync: rename "/t/.rsync-partial/a.txt" -> "a.txt": No space left on device (28))"
            << Operation::renameFile << true << "/t/.rsync-partial/a.txt"
            << "a.txt" << 28;
        QTest::newRow("3.1, a write") << R"(rsync: write failed on "/t/big.bin": Disk quota exceeded (122))"
                                      << Operation::writeFile << true << "/t/big.bin"
                                      << "" << 122;
        QTest::newRow("3.1, a source file")
            << R"(rsync: send_files failed to open "/s/locked.txt": Permission denied (13))"
            << Operation::openFile << false << "/s/locked.txt"
            << "" << 13;
        QTest::newRow("3.1, a source folder")
            << R"(rsync: opendir "/s/locked" failed: Permission denied (13))" << Operation::openFolder
            << false << "/s/locked"
            << "" << 13;
        QTest::newRow("3.1, a source item gone")
            << R"(rsync: link_stat "/s/missing" failed: No such file or directory (2))" << Operation::other
            << false << "/s/missing"
            << "" << 2;
    }
    void readsLinesWithAndWithoutTheirRole()
    {
        QFETCH(QString, line);
        QFETCH(Operation, operation);
        QFETCH(bool, atDestination);
        QFETCH(QString, path);
        QFETCH(QString, secondPath);
        QFETCH(int, code);
        const std::optional<RsyncFailureLine> read = RsyncFailureLine::read(line);
        QVERIFY(read);
        QCOMPARE(read->operation, operation);
        QCOMPARE(read->atDestination, atDestination);
        QCOMPARE(read->path, path);
        QCOMPARE(read->secondPath.value_or(QString()), secondPath);
        QCOMPARE(read->code, code);

        const std::optional<mv::DestinationFailure> atTarget = mv::DestinationFailure::read(line);
        QCOMPARE(atTarget.has_value(), atDestination && read->writes());
        const std::optional<mv::RsyncItemFailure> item = mv::RsyncItemFailure::of(line);
        QVERIFY(item);
        QCOMPARE(item->side == mv::RsyncItemFailure::Side::write, atDestination);
        QCOMPARE(item->code, code);
    }

    void otherLinesAreNoItemsFailure_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("connection")
            << "rsync: connection unexpectedly closed (0 bytes received so far) [sender]";
        QTest::newRow("closing line") << "rsync error: some files/attrs were not transferred (see previous "
                                         "errors) (code 23) at main.c(1394) [sender=3.5.0]";
        QTest::newRow("a write without a path") << "rsync: [sender] write error: Broken pipe (32)";
        QTest::newRow("no reason") << R"(rsync: [generator] failed to set times on "/srv/shared/.")";
    }
    void otherLinesAreNoItemsFailure()
    {
        QFETCH(QString, line);
        QCOMPARE(RsyncFailureLine::read(line).has_value(), false);
    }
};

QTEST_GUILESS_MAIN(tst_RsyncFailureLine)
#include "tst_RsyncFailureLine.moc"
