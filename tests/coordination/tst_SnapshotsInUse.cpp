#include "coordination/SnapshotsInUse.h"

#include <QtTest>

using namespace mv;

namespace {

const QString vault = QStringLiteral("/backups/vault");
const QString older = vault + QStringLiteral("/2026-12-01_1200");

} // namespace

class tst_SnapshotsInUse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A snapshot is held by what a restore reads in it, or by a folder holding it; a name that merely
    // begins with the snapshot's name is another snapshot.
    void whatHoldsASnapshot_data()
    {
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<bool>("removable");
        QTest::newRow("the snapshot itself") << QStringList { older } << false;
        QTest::newRow("a file in it")
            << QStringList { "/backups/report.txt", older + "/docs/a.txt" } << false;
        QTest::newRow("the whole destination") << QStringList { vault } << false;
        QTest::newRow("a snapshot named after it") << QStringList { older + "00/docs" } << true;
        QTest::newRow("another snapshot") << QStringList { vault + "/2026-12-02_1200" } << true;
        QTest::newRow("nothing") << QStringList {} << true;
    }
    void whatHoldsASnapshot()
    {
        QFETCH(QStringList, read);
        QFETCH(bool, removable);
        SnapshotsInUse inUse;
        QVERIFY(inUse.hold(read));
        QCOMPARE(inUse.take(older), removable);
        inUse.handBack({ older });
        inUse.release(read);
        QVERIFY(inUse.take(older));
    }

    // Every hold counts: one restore ending leaves what another still reads held.
    void holdsAreCounted()
    {
        SnapshotsInUse inUse;
        QVERIFY(inUse.hold({ older }));
        QVERIFY(inUse.hold({ older }));
        inUse.release({ older });
        QVERIFY(!inUse.take(older));
        inUse.release({ older });
        QVERIFY(inUse.take(older));
    }

    // A restore cannot begin to read a snapshot being removed, nor hold any of its paths meanwhile; once
    // the removal is over it can hold them.
    void aSnapshotBeingRemovedCannotBeHeld()
    {
        SnapshotsInUse inUse;
        QVERIFY(inUse.take(older));
        const QStringList read { vault + "/2026-12-02_1200/a.txt", older + "/a.txt" };
        QVERIFY(!inUse.hold(read));
        QVERIFY(inUse.take(vault + "/2026-12-02_1200"));
        inUse.handBack({ older, vault + "/2026-12-02_1200" });
        QVERIFY(inUse.hold(read));
    }
};

QTEST_GUILESS_MAIN(tst_SnapshotsInUse)
#include "tst_SnapshotsInUse.moc"
