/*
 * Tests for a directory helper: whether a folder holds anything the exclusion patterns leave in,
 * whether a tree holds such a file at any depth, a size walk bounded by a time budget and an entry
 * count, and making a folder when it is missing. Each case builds its tree in a fresh
 * test::TempDir, makes folders, files, links or named pipes from a short text notation, and
 * compares the helper's answer with the expected one. The size cases can use SteppingClock in
 * place of the system clock, so that a deadline falls after a known number of clock reads.
 */
#include "model/DirectoryTools.h"
#include "model/FileSystemError.h"
#include "model/PathValidationError.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace mv;

namespace {

// A clock that moves one second forward each time it is read, so a walk meets its deadline after a known
// number of entries.
class SteppingClock final : public Clock {
public:
    // Moves m_now forward by one second and returns the new moment, so each read is one second
    // after the one before; m_now is mutable so this const override can change it.
    QDateTime now() const override { return m_now = m_now.addSecs(1); }
    std::chrono::milliseconds steady() const override
    {
        // Reports m_now as milliseconds since the epoch without moving it, so the steady time
        // changes only when now() is read.
        return std::chrono::milliseconds(m_now.toMSecsSinceEpoch());
    }
    std::shared_ptr<ClockAlarm> after(std::chrono::milliseconds, std::function<void()>) override
    {
        // Gives back an empty pointer and never calls the callback, so nothing here fires on a
        // timer.
        return {};
    }

private:
    // Only the differences between reads matter, not this starting moment.
    mutable QDateTime m_now = QDateTime(QDate(2026, 12, 9), QTime(8, 0), Qt::UTC);
};

} // namespace

class tst_DirectoryTools : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row names the entries to make in an empty folder, the exclusion patterns, and whether
    // at least one entry is left that no pattern matches.
    void containsIncludedItem_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<bool>("expected");
        const QStringList finderAndModules { ".DS_Store", "node_modules/" };
        QTest::newRow("only excluded names")
            << QStringList { ".DS_Store", "node_modules/" } << finderAndModules << false;
        QTest::newRow("one more file")
            << QStringList { ".DS_Store", "node_modules/", "notes.txt" } << finderAndModules << true;
        QTest::newRow("hidden names count") << QStringList { ".profile" } << finderAndModules << true;
        QTest::newRow("wildcards") << QStringList { "a.tmp", "b.tmp", "~lock" }
                                   << QStringList { "*.tmp", "~*" } << false;
        // "  cache// \n" loses its blanks, line break and trailing slashes and becomes a folder
        // rule for "cache", which covers the one folder made, so nothing is left.
        QTest::newRow("blanks and trailing slashes trimmed")
            << QStringList { "cache/" } << QStringList { "  cache// \n" } << false;
        // Neither "x/a" nor "/a" is compared with the bare name "a", so the file stays included.
        QTest::newRow("a pattern with an inner slash excludes nothing")
            << QStringList { "a" } << QStringList { "x/a", "/a" } << true;
        QTest::newRow("no patterns") << QStringList { "a" } << QStringList {} << true;
        // A folder with no entries holds nothing to include, whatever the patterns.
        QTest::newRow("empty folder") << QStringList {} << QStringList {} << false;
    }

    void containsIncludedItem()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, patterns);
        QFETCH(bool, expected);
        test::TempDir dir;
        for (const QString& name : names)
            name.endsWith('/') ? void(dir.mkdir(name)) : void(dir.write(name, "x"));
        QCOMPARE(DirectoryTools::containsIncludedItem(dir.path(), patterns), expected);
    }

    void containsIncludedItemIsFalseForWhatCannotBeListed()
    {
        test::TempDir dir;
        // A path that does not exist and a plain file both answer false rather than throwing.
        QVERIFY(!DirectoryTools::containsIncludedItem(dir.filePath("missing"), {}));
        QVERIFY(!DirectoryTools::containsIncludedItem(dir.write("file", "x"), {}));
    }

    // Whether a tree holds a file rsync would copy, however deep. Entries: "name/" a folder, "name>target" a
    // symbolic link, "name|" a named pipe, else a file.
    void holdsIncludedFile_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<bool>("expected");
        const QStringList rules { "*.tmp", "cache/", ".DS_Store" };
        QTest::newRow("nothing") << QStringList {} << rules << false;
        QTest::newRow("only empty folders")
            << QStringList { "photos/2023/june/", "photos/2024/", ".config/" } << rules << false;
        QTest::newRow("one file deep down")
            << QStringList { "photos/2023/june/", "photos/2024/", "photos/2023/june/beach.jpg" } << rules
            << true;
        QTest::newRow("only excluded names, at any depth")
            << QStringList { "a/b/~lock.tmp", "a/.DS_Store", "x.tmp" } << rules << false;
        // Both files sit inside folders the "cache/" rule names, so neither is counted even though
        // neither file name is excluded.
        QTest::newRow("an excluded folder is not looked into")
            << QStringList { "work/cache/blob.bin", "cache/more.bin" } << rules << false;
        // Here "work/cache" is a file, and "cache/" excludes only folders of that name, so it
        // counts.
        QTest::newRow("a folder-only rule leaves a file of that name")
            << QStringList { "work/cache" } << rules << true;
        QTest::newRow("a path rule excludes nothing")
            << QStringList { "work/notes.txt" } << QStringList { "work/notes.txt", "/work" } << true;
        // A named pipe holds no data to copy, so a tree holding only one counts as empty.
        QTest::newRow("a named pipe is no file") << QStringList { "a/b/pipe|" } << rules << false;
        // The relative target points outside the tree and the link dangles, yet the link itself
        // counts as a file.
        QTest::newRow("a link is copied as one")
            << QStringList { "dotfiles/.bashrc>../../elsewhere/bashrc" } << rules << true;
    }

    void holdsIncludedFile()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, patterns);
        QFETCH(bool, expected);
        test::TempDir dir;
        const QString source = dir.mkdir("source");
        for (const QString& entry : entries) {
            const QString path = source + '/' + entry;
            if (entry.endsWith('/')) {
                QVERIFY(QDir().mkpath(path));
            } else if (entry.contains('>')) {
                // For a link, the text before '>' is the link's own path and the text after it is
                // stored as the target unchanged; the link's parent folders are made first.
                QVERIFY(QDir().mkpath(QFileInfo(path.section('>', 0, 0)).path()));
                QVERIFY(::symlink(QFile::encodeName(entry.section('>', 1)).constData(),
                            QFile::encodeName(path.section('>', 0, 0)).constData())
                    == 0);
            } else if (entry.endsWith('|')) {
                QVERIFY(QDir().mkpath(QFileInfo(path).path()));
                // chopped(1) drops the '|' marker before the pipe is made at that path.
                QVERIFY(::mkfifo(QFile::encodeName(path.chopped(1)).constData(), 0644) == 0);
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(path).path()));
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
            }
        }
        QCOMPARE(DirectoryTools::holdsIncludedFile(source, patterns), expected);
    }

    void holdsIncludedFileIsFalseForWhatCannotBeListed()
    {
        test::TempDir dir;
        QVERIFY(!DirectoryTools::holdsIncludedFile(dir.filePath("missing"), {}));
        QVERIFY(!DirectoryTools::holdsIncludedFile(dir.write("file", "x"), {}));
    }

    void quickSize_data()
    {
        QTest::addColumn<double>("budget");
        QTest::addColumn<qint64>("entryLimit");
        // Only zero or non-zero matters: any non-zero value selects SteppingClock.
        QTest::addColumn<int>("clockReadsAllowed"); // 0: the real clock
        QTest::addColumn<std::optional<qint64>>("expected");
        // The tree: a (3 bytes), sub/ with b (4 bytes) and a link to a, .hidden (5), .git/ with c (6): four
        // entries are visited (a, sub, sub/b, sub/link) and nothing hidden.
        QTest::newRow("whole tree") << 10.0 << DirectoryTools::quickSizeEntryLimit << 0
                                    << std::optional<qint64>(7);
        QTest::newRow("deadline already passed")
            << -1.0 << DirectoryTools::quickSizeEntryLimit << 0 << std::optional<qint64>();
        // With a one-second step per read, a 2.5-second budget runs out before the four entries
        // are done, so no size comes back.
        QTest::newRow("deadline passes during the walk")
            << 2.5 << DirectoryTools::quickSizeEntryLimit << 1 << std::optional<qint64>();
        // A 5-second budget is not spent before the last of the four entries, so the full 7 bytes
        // are returned.
        QTest::newRow("deadline after the last entry")
            << 5.0 << DirectoryTools::quickSizeEntryLimit << 1 << std::optional<qint64>(7);
        // Four visited entries against a limit of four still give a size; with a limit of three
        // the walk gives up and returns nothing.
        QTest::newRow("entry limit reached exactly") << 10.0 << qint64(4) << 0 << std::optional<qint64>(7);
        QTest::newRow("entry limit exceeded") << 10.0 << qint64(3) << 0 << std::optional<qint64>();
    }

    void quickSize()
    {
        QFETCH(double, budget);
        QFETCH(qint64, entryLimit);
        QFETCH(int, clockReadsAllowed);
        QFETCH(std::optional<qint64>, expected);
        test::TempDir dir;
        dir.write("a", "aaa");
        dir.write("sub/b", "bbbb");
        // The link's target is the absolute path of a; the expected 7 shows its 3 bytes are not
        // counted a second time.
        QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("sub/link")));
        dir.write(".hidden", "hhhhh");
        dir.write(".git/c", "cccccc");
        SteppingClock stepping;
        // The stepping clock lives on this stack frame and stays alive for the whole quickSize
        // call that uses it.
        Clock& clock = clockReadsAllowed ? static_cast<Clock&>(stepping) : Clock::system();
        QCOMPARE(DirectoryTools::quickSize(dir.path(), budget, clock, entryLimit), expected);
    }

    void quickSizeOfEmptyAndMissingFolders()
    {
        test::TempDir dir;
        // With the default clock and entry limit, an empty folder measures 0 bytes while a missing
        // one has no size at all.
        QCOMPARE(DirectoryTools::quickSize(dir.path(), 1.2), std::optional<qint64>(0));
        QCOMPARE(DirectoryTools::quickSize(dir.filePath("missing"), 1.2), std::optional<qint64>());
    }

    void createDirectoryIfNeeded()
    {
        test::TempDir dir;
        const QString nested = dir.filePath("a/b/c");
        DirectoryTools::createDirectoryIfNeeded(nested);
        QVERIFY(QFileInfo(nested).isDir());
        dir.write("a/b/c/kept", "x");
        // A second call on a folder that already exists leaves its contents in place.
        DirectoryTools::createDirectoryIfNeeded(nested);
        QVERIFY(QFile::exists(nested + "/kept"));

        const QString file = dir.write("file", "x");
        // A trailing slash after a file's name is refused as an invalid path before anything is
        // tried.
        QVERIFY_THROWS_EXCEPTION(PathValidationError, DirectoryTools::createDirectoryIfNeeded(file + "/"));
        try {
            DirectoryTools::createDirectoryIfNeeded(file + "/below");
            QFAIL("a folder below a file was created");
        } catch (const FileSystemError& error) {
            // The message begins with the quoted folder and a colon; the system's reason follows
            // it and is not compared.
            QVERIFY2(error.description().startsWith(
                         QString("The folder “%1/below” could not be created: ").arg(file)),
                qPrintable(error.description()));
        }
    }
};

// Runs the test object in a console application with no GUI; the .moc include is needed because
// the class with Q_OBJECT is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_DirectoryTools)
#include "tst_DirectoryTools.moc"
