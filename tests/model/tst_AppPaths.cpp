/*
 * Tests where AppPaths puts the support and Logs folders and how it makes them. The first test
 * derives the paths from MARROWVALE_SUPPORT_DIR and XDG_DATA_HOME. The rest build real folders,
 * links and permissions in a temporary folder, then check that ensureDirectories makes owner-only
 * folders, refuses folders the user does not hold alone, and reports the first failure. The
 * environment variables stay set between tests, so each test that depends on them sets them itself
 * first.
 */
#include "model/AppPaths.h"
#include "model/FileSystemError.h"
#include "support/FileMode.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <QtTest>

#include <sys/stat.h>

using namespace mv;

namespace {

// lstat looks at the entry itself and not at what a link points to, so a link counts as present
// even when its target is missing.
bool exists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

class tst_AppPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void supportDirectoryFollowsTheEnvironment_data()
    {
        // A null QByteArray in these columns means the variable is unset; an empty but non-null
        // one means it is set to nothing.
        QTest::addColumn<QByteArray>("supportDir");
        QTest::addColumn<QByteArray>("dataHome");
        QTest::addColumn<QString>("expected");

        const QString home = QDir::homePath();
        QTest::newRow("override taken as it stands")
            << QByteArray("~/elsewhere") << QByteArray("/data") << "~/elsewhere";
        // An empty override is treated as unset, so the support folder is derived from
        // XDG_DATA_HOME: "/data" gives "/data/Marrowvale".
        QTest::newRow("empty override is unset")
            << QByteArray("") << QByteArray("/data") << "/data/Marrowvale";
        QTest::newRow("default data folder")
            << QByteArray() << QByteArray() << home + "/.local/share/Marrowvale";
        // A relative XDG_DATA_HOME is ignored, so the path falls back to the home folder as if the
        // variable were unset.
        QTest::newRow("relative data folder is ignored")
            << QByteArray() << QByteArray("relative/data") << home + "/.local/share/Marrowvale";
    }

    void supportDirectoryFollowsTheEnvironment()
    {
        QFETCH(QByteArray, supportDir);
        QFETCH(QByteArray, dataHome);
        QFETCH(QString, expected);
        // isNull tells QByteArray() apart from QByteArray(""). That is what lets one row unset a
        // variable and another set it to an empty value.
        const auto set = [](const char* name, const QByteArray& value) {
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        };
        set("MARROWVALE_SUPPORT_DIR", supportDir);
        set("XDG_DATA_HOME", dataHome);

        QCOMPARE(AppPaths::supportDirectory(), expected);
        // Logs is always derived as the "Logs" sub-folder of whatever support folder was chosen.
        QCOMPARE(AppPaths::logsDirectory(), expected + "/Logs");
    }

    void ensureDirectoriesMakesOwnerOnlyFoldersAndMayRepeat()
    {
        test::TempDir temp;
        // The parents "a/b" do not exist yet, so the call also has to make the missing folders
        // above the support folder.
        const QString support = temp.filePath("a/b/support");
        qputenv("MARROWVALE_SUPPORT_DIR", support.toUtf8());

        AppPaths::ensureDirectories();
        // The second call finds both folders already there and must not fail.
        AppPaths::ensureDirectories();

        QVERIFY(QFileInfo(support + "/Logs").isDir());
        // Only the support folder and Logs are checked for mode 0700; the parents "a" and "b" are
        // not.
        QCOMPARE(test::permissionBits(support), 0700);
        QCOMPARE(test::permissionBits(support + "/Logs"), 0700);
    }

    // A folder the program did not make must be the user's alone, as ssh asks of ~/.ssh: one another user
    // made or may change is refused with where and why, and nothing is made inside it. A link the user made
    // to a folder of their own is followed; a Logs folder is never a link.
    void foldersNotTheUsersAloneAreRefused_data()
    {
        QTest::addColumn<QString>("layout");
        // For rows expecting a refusal, the text of "why" is spliced into the expected message.
        QTest::addColumn<QString>("refused"); // relative to the temporary folder; empty: nothing refused
        QTest::addColumn<QString>("why");
        QTest::newRow("support of another user") << "other"
                                                 << "support"
                                                 << "belongs to another user";
        QTest::newRow("support others may change") << "0777"
                                                   << "support"
                                                   << "may be changed by other users";
        QTest::newRow("support its group may change") << "0770"
                                                      << "support"
                                                      << "may be changed by other users";
        QTest::newRow("support a link another user made") << "foreign link"
                                                          << "support"
                                                          << "is a link another user made";
        QTest::newRow("Logs of another user") << "other Logs"
                                              << "support/Logs"
                                              << "belongs to another user";
        QTest::newRow("Logs a link") << "Logs link"
                                     << "support/Logs"
                                     << "is a link";
        QTest::newRow("support a link of the user's") << "own link"
                                                      << ""
                                                      << "";
    }

    void foldersNotTheUsersAloneAreRefused()
    {
        QFETCH(QString, layout);
        QFETCH(QString, refused);
        QFETCH(QString, why);
        test::TempDir temp;
        const QString support = temp.filePath("support");
        const QString real = temp.mkdir("real");
        // Every layout ending in "link" except "Logs link" makes support itself a link to "real".
        // For "other Logs" and "Logs link", support is a real folder and only Logs is changed
        // below.
        if (layout.endsWith("link") && layout != "Logs link")
            QVERIFY(QFile::link(real, support));
        else
            QVERIFY(QDir().mkdir(support));
        // Giving the link itself to another user is what distinguishes "foreign link" from "own
        // link".
        if (layout == "other" || layout == "foreign link")
            MV_GIVE_TO_OTHER_USER(support);
        // Layouts starting with '0' are modes read in base 8: "0770" gives 0770, which lets the
        // group write.
        if (layout.startsWith('0'))
            QCOMPARE(::chmod(QFile::encodeName(support).constData(), mode_t(layout.toInt(nullptr, 8))), 0);
        if (layout == "other Logs") {
            QVERIFY(QDir().mkdir(support + "/Logs"));
            MV_GIVE_TO_OTHER_USER(support + "/Logs");
        }
        if (layout == "Logs link")
            QVERIFY(QFile::link(real, support + "/Logs"));

        // temp.filePath(refused) puts the refused folder's full path into the message. refusal()
        // is checked against it only when the support folder is the one refused.
        const QString message = "Nothing is read from or saved in “" + temp.filePath(refused) + "”: it " + why
            + ", and Marrowvale keeps its files only in a folder that is yours alone.";
        try {
            AppPaths::ensureDirectories(support);
            // This is reached only when nothing was thrown, which is right only for rows that
            // expect no refusal.
            QVERIFY2(refused.isEmpty(), "no error thrown");
        } catch (const FileSystemError& error) {
            QCOMPARE(error.description(), message);
        }
        // refusal(support) judges only the support folder, so rows that refuse Logs expect no
        // refusal from it.
        QCOMPARE(AppPaths::refusal(support), refused == "support" ? std::optional(message) : std::nullopt);
        // Nothing was made in a refused folder, nor where a link led.
        QCOMPARE(exists(support + "/Logs"), refused != "support");
        // "real" is the link target in the link layouts, so only the user's own link may get Logs
        // made inside it.
        QCOMPARE(QDir(real).isEmpty(), layout != "own link");
    }

    void ensureDirectoriesThrowsTheFirstFailure()
    {
        test::TempDir temp;
        // A plain file at the support path makes creating the folder fail. The message must carry
        // the path and the system's error text.
        const QString support = temp.write("support", "a file where the folder belongs");
        qputenv("MARROWVALE_SUPPORT_DIR", support.toUtf8());

        try {
            AppPaths::ensureDirectories();
            QFAIL("no error thrown");
        } catch (const FileSystemError& error) {
            QCOMPARE(error.description(),
                QStringLiteral("The folder “%1” could not be created: File exists.").arg(support));
        }
        // The failure leaves the file in place rather than replacing it.
        QVERIFY(QFileInfo(support).isFile());
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_AppPaths)
#include "tst_AppPaths.moc"
