/*
 * Tests the restore section's presentation helpers on their own: BackupFolderListing::read against
 * real temporary folders, RestoreEntry equality and identity, the RestoreLocation string round
 * trip, BackupBreadcrumb path arithmetic, and the text functions behind the restore card. Each
 * data-driven slot pairs a _data function, which adds one row per case, with a slot that fetches
 * that row's columns and compares the results. The default locale is set to US English before any
 * slot runs, so expected dates and counts have a fixed form. Two local helpers pull names out of a
 * listing and find entries in it.
 */
#include "support/EnumCompare.h"
#include "support/TempDir.h"
#include "ui/models/restore/BackupBreadcrumb.h"
#include "ui/models/restore/BackupFolderListing.h"
#include "ui/models/restore/RestoreEntry.h"
#include "ui/models/restore/RestoreLocation.h"
#include "ui/models/restore/RestoreTexts.h"

#include <QFile>
#include <QtTest>

using namespace mv;
using mv::test::TempDir;

namespace {

// Keeps the names in listing order, so comparing the result checks the order as well as which
// names are present.
QStringList names(const QList<RestoreEntry>& entries)
{
    QStringList result;
    for (const RestoreEntry& entry : entries)
        result << entry.name;
    return result;
}

// Returns a pointer into the caller's list, which stays valid only while that list lives. Gives
// the first match when names repeat and nullptr when no entry has the name.
const RestoreEntry* named(const QList<RestoreEntry>& entries, const QString& name)
{
    for (const RestoreEntry& entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

class tst_RestorePresentation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sets the process-wide default locale once, before every slot, so month names, AM/PM and
    // number formats match the expected strings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The cap counts visible items only, and says so only when something was left out.
    void listingCap_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("truncated");
        // Exactly 2000 visible files are all listed with no truncation. 2001 files list 2000 and
        // set truncated. 2000 files plus 5 dot-files list 2000 without truncation, so hidden items
        // are dropped before the cap is counted.
        QTest::newRow("exactly the cap") << 2000 << 0 << 2000 << false;
        QTest::newRow("one more") << 2001 << 0 << 2000 << true;
        QTest::newRow("hidden items do not count") << 2000 << 5 << 2000 << false;
    }
    void listingCap()
    {
        QFETCH(int, files);
        QFETCH(int, hidden);
        QFETCH(int, listed);
        QFETCH(bool, truncated);
        TempDir dir;
        for (int i = 0; i < files; ++i)
            QVERIFY(QFile(dir.write(QStringLiteral("f%1").arg(i), {})).exists());
        for (int i = 0; i < hidden; ++i)
            dir.write(QStringLiteral(".hidden%1").arg(i), "x");
        const BackupFolderListing listing = BackupFolderListing::read(dir.path());
        QCOMPARE(listing.entries.size(), listed);
        QCOMPARE(listing.truncated, truncated);
        // Beyond the count, no listed name may start with a dot. The offending name becomes the
        // failure message.
        for (const RestoreEntry& entry : listing.entries)
            QVERIFY2(!entry.name.startsWith('.'), qPrintable(entry.name));
    }

    // Folders first; names by letter whatever their case, runs of digits by value; links are the link
    // itself; files carry a size (0 when empty), folders none.
    void listingOrderAndAttributes()
    {
        TempDir dir;
        dir.write("file10", "ten bytes!");
        dir.write("file2", "");
        dir.write("beta", "b");
        dir.write("Alpha", "a");
        dir.mkdir("zeta");
        dir.mkdir("Delta");
        dir.write(".secret", "s");
        // The symbolic link points at the folder zeta, yet it is expected among the files. The
        // listing describes the link itself, not its target.
        QVERIFY(QFile::link(dir.filePath("zeta"), dir.filePath("linked")));
        const BackupFolderListing listing = BackupFolderListing::read(dir.path());
        // Folders Delta and zeta come first, ordered without regard to case, followed by Alpha and
        // beta. file2 sorts before file10 because runs of digits compare by value. .secret is
        // absent because it is hidden.
        QCOMPARE(names(listing.entries),
            (QStringList { "Delta", "zeta", "Alpha", "beta", "file2", "file10", "linked" }));
        QVERIFY(!listing.truncated);

        const RestoreEntry* folder = named(listing.entries, "zeta");
        QVERIFY(folder->isDirectory);
        // size is an optional. A folder carries none, so !size holds.
        QVERIFY(!folder->size);
        QCOMPARE(folder->path, dir.filePath("zeta"));
        const RestoreEntry* link = named(listing.entries, "linked");
        QVERIFY(!link->isDirectory);
        QVERIFY(link->size.has_value());
        // An empty file reports size 0 rather than no size, which separates "zero bytes" from "not
        // a file".
        QCOMPARE(named(listing.entries, "file2")->size, qint64(0));
        QCOMPARE(named(listing.entries, "file10")->size, qint64(10));
        QVERIFY(named(listing.entries, "file10")->modified.has_value());
    }

    // A folder that is gone, a file and an empty path all list as empty, without a note.
    void unreadableFolders_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing") << "gone";
        QTest::newRow("a file") << "plain.txt";
        QTest::newRow("empty path") << "";
    }
    void unreadableFolders()
    {
        QFETCH(QString, relative);
        TempDir dir;
        dir.write("plain.txt", "x");
        const BackupFolderListing listing
            = BackupFolderListing::read(relative.isEmpty() ? QString() : dir.filePath(relative));
        QVERIFY(listing.entries.isEmpty());
        QVERIFY(!listing.truncated);
    }

    // Same path, other size: a different entry with the same identity.
    void entryIdentity()
    {
        // Path /b/x, name x, not a folder, size 1, no modification time.
        const RestoreEntry small { "/b/x", "x", false, 1, std::nullopt };
        RestoreEntry large = small;
        large.size = 2;
        // Equality compares size too, so the two entries differ, while id() still matches because
        // only the size changed.
        QVERIFY(!(small == large));
        QCOMPARE(small.id(), large.id());
        // A copy must hash the same as the original, which QHash and QSet rely on for equal
        // values.
        QCOMPARE(qHash(small), qHash(RestoreEntry(small)));
    }

    void locationRawValues()
    {
        // Exactly two locations, in the order original then custom. Each must survive toString
        // followed by restoreLocationFromString.
        QVERIFY(allRestoreLocations() == (QList { RestoreLocation::original, RestoreLocation::custom }));
        for (RestoreLocation location : allRestoreLocations())
            QVERIFY(restoreLocationFromString(toString(location)) == location);
        QCOMPARE(toString(RestoreLocation::custom), "custom");
        // Parsing is case-sensitive: "Original" yields an empty optional.
        QVERIFY(!restoreLocationFromString("Original"));
        QCOMPARE(restoreLocationTitle(RestoreLocation::original), "Original location");
        QCOMPARE(restoreLocationTitle(RestoreLocation::custom), "Another folder");
    }

    void breadcrumb_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("components");
        // An empty parent column means no parent. It is compared through value_or(QString()).
        QTest::addColumn<QString>("parent"); // empty: none
        QTest::newRow("two below") << "/Volumes/Backup/Job"
                                   << "/Volumes/Backup/Job/Documents/Reports"
                                   << QStringList { "Documents", "Reports" }
                                   << "/Volumes/Backup/Job/Documents";
        QTest::newRow("at the root") << "/Volumes/Backup/Job"
                                     << "/Volumes/Backup/Job" << QStringList {} << "";
        QTest::newRow("one below") << "/Volumes/Backup/Job"
                                   << "/Volumes/Backup/Job/Documents" << QStringList { "Documents" }
                                   << "/Volumes/Backup/Job";
        // With an empty root, nothing counts as below it, so there are no components and no
        // parent.
        QTest::newRow("no root") << ""
                                 << "/Volumes/Backup/Job" << QStringList {} << "";
        // "/Volumes/Backup/Jobs/x" shares the text prefix of the root but not a whole path
        // component, so it must not count as inside the root.
        QTest::newRow("outside") << "/Volumes/Backup/Job"
                                 << "/Volumes/Backup/Jobs/x" << QStringList {} << "";
    }
    void breadcrumb()
    {
        QFETCH(QString, root);
        QFETCH(QString, current);
        QFETCH(QStringList, components);
        QFETCH(QString, parent);
        QCOMPARE(BackupBreadcrumb::relativeComponents(root, current), components);
        QCOMPARE(BackupBreadcrumb::parentWithin(root, current).value_or(QString()), parent);
        if (!components.isEmpty())
            QCOMPARE(BackupBreadcrumb::componentPath(root, components, 0), root + '/' + components.first());
    }

    void selectionSummary_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("text");
        // Zero has its own wording and one is singular. 1234 shows no thousands separator even in
        // the US English locale.
        QTest::newRow("none") << qsizetype(0) << "Nothing selected";
        QTest::newRow("one") << qsizetype(1) << "1 item selected";
        QTest::newRow("two") << qsizetype(2) << "2 items selected";
        QTest::newRow("no grouping") << qsizetype(1234) << "1234 items selected";
    }
    void selectionSummary()
    {
        QFETCH(qsizetype, count);
        QFETCH(QString, text);
        QCOMPARE(RestoreTexts::selectionSummary(count), text);
    }

    void snapshotLabels_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        // Snapshot names of the form date_time become a localized date, and both the six-digit
        // HHMMSS and four-digit HHMM time forms parse. An impossible date such as month 13 falls
        // back to the raw folder name. A non-snapshot path with a trailing slash yields its last
        // component.
        QTest::newRow("seconds") << "/b/2024-06-01_120000"
                                 << "Jun 1, 2024 12:00 PM";
        QTest::newRow("minutes") << "/b/2024-05-01_0930"
                                 << "May 1, 2024 9:30 AM";
        QTest::newRow("no date") << "/b/2024-13-45_999999"
                                 << "2024-13-45_999999";
        QTest::newRow("plain folder") << "/Volumes/Backup/Docs/"
                                      << "Docs";
    }
    void snapshotLabels()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QCOMPARE(RestoreTexts::snapshotLabel(path), label);
    }

    void locationExplanation()
    {
        // The original location with no source path uses generic wording, and a given path is
        // inserted into the sentence. The custom location's text leaves the path out.
        QCOMPARE(RestoreTexts::locationExplanation(RestoreLocation::original, std::nullopt),
            "Files return to the original source folder. Existing files are listed before anything is "
            "replaced.");
        QCOMPARE(RestoreTexts::locationExplanation(RestoreLocation::original, QString("/home/a/Docs")),
            "Files return to /home/a/Docs. Existing files are listed before anything is replaced.");
        QCOMPARE(RestoreTexts::locationExplanation(RestoreLocation::custom, QString("/home/a/Docs")),
            "Files are written under the chosen folder, keeping the folder structure from the backup.");
    }

    // Only a copy being prepared or under way can be cancelled from the card; in every other phase it
    // offers "Done".
    void offersCancel_data()
    {
        QTest::addColumn<RunPhase>("phase");
        QTest::addColumn<bool>("offersCancel");
        // One row per listed phase. Only preparing and running expect true.
        QTest::newRow("queued") << RunPhase::queued << false;
        QTest::newRow("preparing") << RunPhase::preparing << true;
        QTest::newRow("running") << RunPhase::running << true;
        QTest::newRow("paused") << RunPhase::paused << false;
        QTest::newRow("cancelling") << RunPhase::cancelling << false;
        QTest::newRow("waiting") << RunPhase::waiting << false;
        QTest::newRow("completed") << RunPhase::completed << false;
        QTest::newRow("failed") << RunPhase::failed << false;
        QTest::newRow("cancelled") << RunPhase::cancelled << false;
    }
    void offersCancel()
    {
        QFETCH(RunPhase, phase);
        QFETCH(bool, offersCancel);
        QCOMPARE(restoreOffersCancel(phase), offersCancel);
    }

    void itemCounter_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << qint64(0) << qint64(3) << "Item 1 of 3";
        QTest::newRow("last") << qint64(2) << qint64(3) << "Item 3 of 3";
        // index is zero-based and shown as index + 1, capped at count, so index 3 of 3 still reads
        // "Item 3 of 3". A count of 0 gives an empty string.
        QTest::newRow("past the end") << qint64(3) << qint64(3) << "Item 3 of 3";
        QTest::newRow("not counted yet, while planned") << qint64(0) << qint64(0) << "";
    }
    void itemCounter()
    {
        QFETCH(qint64, index);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(restoreItemCounter(index, count), text);
    }

    void headlineAndCount()
    {
        // With no current text the headline is plain "Restoring". A given text is used unchanged.
        QCOMPARE(restoreHeadline(std::nullopt), "Restoring");
        QCOMPARE(restoreHeadline(QString("Restoring a.txt")), "Restoring a.txt");
        // Singular for one change, plural for two.
        QCOMPARE(RestoreTexts::conflictCount(1), "1 change found at the restore location");
        QCOMPARE(RestoreTexts::conflictCount(2), "2 changes found at the restore location");
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication without a GUI. The included .moc file
// supplies the meta-object code for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(tst_RestorePresentation)
#include "tst_RestorePresentation.moc"
