#include "engine/plan/CaseCollisions.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTest>

using mv::NameCollision;
namespace CaseCollisions = mv::CaseCollisions;

Q_DECLARE_METATYPE(QList<mv::NameCollision>)

// Which names of a source a drive that folds case would keep as one, found on ordinary folders.
class tst_CaseCollisions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first name in code-unit order is kept, whatever order the folder lists them in; nothing below a
    // name left out is looked at, and a link is not followed.
    void collisionsOfTheSource_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<NameCollision>>("collisions");
        QTest::newRow("none") << QStringList { "a.txt", "b.txt", "sub/a.txt" } << QList<NameCollision> {};
        QTest::newRow("two files") << QStringList { "report.txt", "Report.txt" }
                                   << QList<NameCollision> { { "Report.txt", "report.txt" } };
        QTest::newRow("three files, deeper") << QStringList { "x/README", "x/readme",
            "x/ReadMe" } << QList<NameCollision> { { "x/README", "x/ReadMe" }, { "x/README", "x/readme" } };
        QTest::newRow("a folder beside a file")
            << QStringList { "docs", "Docs/inner.txt" } << QList<NameCollision> { { "Docs", "docs" } };
        QTest::newRow("a folder left out is not looked into") << QStringList { "Music/a.mp3", "music/A.mp3",
            "music/a.mp3" } << QList<NameCollision> { { "Music", "music" } };
        QTest::newRow("beyond ASCII")
            << QStringList { "Été.txt", "été.txt" } << QList<NameCollision> { { "Été.txt", "été.txt" } };
    }
    void collisionsOfTheSource()
    {
        QFETCH(QStringList, files);
        QFETCH(QList<NameCollision>, collisions);
        const mv::test::TempDir source;
        for (const QString& file : files)
            source.write(file, file.toUtf8());
        QCOMPARE(CaseCollisions::find(source.path(), std::nullopt).collisions, collisions);
    }

    // Names at the target that the source holds in another case are the same items to such a drive; a
    // folder where the source now has a file, or a name the source lacks in every case, is not.
    void namesHeldInAnotherCase()
    {
        const mv::test::TempDir source;
        const mv::test::TempDir target;
        for (const QString& file : QStringList { "Docs/inner.txt", "Report.txt", "notes" })
            source.write(file, "new");
        for (const QString& file :
            QStringList { "docs/inner.txt", "docs/OLD.txt", "report.txt", "NOTES/x", "gone.txt" })
            target.write(file, "old");
        QCOMPARE(CaseCollisions::find(source.path(), target.path()).heldInAnotherCase,
            (QStringList { "docs", "report.txt" }));
    }

    // The target is walked from its own folder only: what a link at a folder's name leads to (another user
    // may put one in a shared destination) is none of the target's, and no name of it is held there.
    void aLinkInTheTargetIsNotWalked()
    {
        const mv::test::TempDir source;
        const mv::test::TempDir target;
        const mv::test::TempDir elsewhere;
        source.write("Docs/Report.txt", "new");
        elsewhere.write("report.txt", "someone else's");
        QVERIFY(QFile::link(elsewhere.path(), target.filePath("Docs")));
        QCOMPARE(CaseCollisions::find(source.path(), target.path()).heldInAnotherCase, QStringList());
    }

    void anOrdinaryFolderDoesNotFoldCase()
    {
        const mv::test::TempDir folder;
        QVERIFY(!CaseCollisions::foldsCase(folder.path()));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), {});
    }

    // Another user may put anything at the upper-case name a probe is looked for under: only the probe itself
    // found there tells a drive that folds case. What stands there stays as it is.
    void somethingAtAProbesUpperCaseNameIsNeverBelieved_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link") << true;
        QTest::newRow("a file") << false;
    }
    void somethingAtAProbesUpperCaseNameIsNeverBelieved()
    {
        QFETCH(bool, link);
        const mv::test::TempDir folder;
        const QString planted = folder.filePath(".MARROWVALE-CASE-PROBE");
        if (link)
            QVERIFY(QFile::link(folder.write("elsewhere", "not a probe"), planted));
        else
            folder.write(".MARROWVALE-CASE-PROBE", "not a probe");
        const QStringList before
            = QDir(folder.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);

        QVERIFY(!CaseCollisions::foldsCase(folder.path()));
        QCOMPARE(QDir(folder.path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            before);
        QCOMPARE(mv::test::TempDir::read(planted), QByteArray("not a probe"));
    }
};

QTEST_GUILESS_MAIN(tst_CaseCollisions)
#include "tst_CaseCollisions.moc"
