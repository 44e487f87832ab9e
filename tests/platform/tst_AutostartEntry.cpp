/*
 * Checks AutostartEntry, which composes the desktop entry that starts a program at login and reads
 * such an entry back to tell whether it starts a given program. Composed entries for paths with
 * characters that need escaping are read back through startsProgram, and one exact text fixes the
 * layout. Hand-edited entries cover spacing, CRLF, Hidden, quoting, localised keys, groups and
 * binary data, each read against one fixed program path. The last tests resolve a symbolic link to
 * the program and derive the entry's location from XDG_CONFIG_HOME.
 */
#include "platform/AutostartEntry.h"
#include "support/TempDir.h"

#include <QFile>
#include <QtTest>

using namespace mv;

class tst_AutostartEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Paths with blanks, quotes, dollars, backslashes and percent signs survive both layers of escaping.
    void composedEntryStartsItsProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/marrowvale";
        QTest::newRow("blanks") << "/opt/My Apps/marrowvale";
        QTest::newRow("percent") << "/opt/100%/marrowvale";
        QTest::newRow("shell characters") << "/opt/a\"b$c`d\\e'f/marrowvale";
        QTest::newRow("line break") << "/opt/two\nlines/marrowvale";
    }
    void composedEntryStartsItsProgram()
    {
        QFETCH(QString, program);
        const QByteArray entry = AutostartEntry::compose(program);
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // Six newlines means the group header and five keys, so even a line break in the program
        // path must be escaped rather than written raw.
        QCOMPARE(entry.count('\n'), 6);
        QVERIFY(AutostartEntry::startsProgram(entry, program));
        // A path that only extends the program's path must not match: the whole path is compared,
        // not a prefix.
        QVERIFY(!AutostartEntry::startsProgram(entry, program + "2"));
        QVERIFY(!AutostartEntry::startsProgram(entry, "/usr/bin/other"));
    }

    void composedEntryReadsAsTheDesktopExpects()
    {
        // Exec quotes the path because of its blank and writes % as %%, the desktop entry escape
        // for a literal percent sign.
        QCOMPARE(AutostartEntry::compose("/opt/My Apps/100%/mv"),
            "[Desktop Entry]\nType=Application\nName=Marrowvale\nExec=\"/opt/My "
            "Apps/100%%/mv\"\nIcon=marrowvale\nTerminal=false\n");
    }

    // Entries edited by hand: whatever they hold, reading them never fails.
    void handEditedEntries_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("starts");
        QTest::newRow("arguments after the program")
            << QByteArray("[Desktop Entry]\nExec=/usr/bin/marrowvale --hidden\n") << true;
        QTest::newRow("blanks around =, CRLF")
            << QByteArray("# mine\r\n[Desktop Entry]\r\nName=M\r\nExec = /usr/bin/marrowvale\r\n") << true;
        QTest::newRow("Hidden=false")
            << QByteArray("[Desktop Entry]\nExec=/usr/bin/marrowvale\nHidden=false\n") << true;
        QTest::newRow("quoted") << QByteArray("[Desktop Entry]\nExec=\"/usr/bin/marrowvale\"\n") << true;
        // Hidden=true disables the entry, so it counts as not starting the program.
        QTest::newRow("Hidden=true") << QByteArray("[Desktop Entry]\nExec=/usr/bin/marrowvale\nHidden=true\n")
                                     << false;
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\nName=Marrowvale\n")
                                 << false;
        QTest::newRow("empty Exec") << QByteArray("[Desktop Entry]\nExec=\n") << false;
        QTest::newRow("another program") << QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n") << false;
        // A bare name that would be found through PATH does not count; only a path to the program
        // does.
        QTest::newRow("only by name") << QByteArray("[Desktop Entry]\nExec=marrowvale\n") << false;
        QTest::newRow("only a localised Exec")
            << QByteArray("[Desktop Entry]\nExec[de]=/usr/bin/marrowvale\n") << false;
        // Only an Exec key in the [Desktop Entry] group counts.
        QTest::newRow("Exec in another group")
            << QByteArray("[Desktop Entry]\nName=M\n[Desktop Action Run]\nExec=/usr/bin/marrowvale\n")
            << false;
        QTest::newRow("no group") << QByteArray("Exec=/usr/bin/marrowvale\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The explicit length of 25 keeps the embedded NUL bytes, which would otherwise end the
        // array at the first zero.
        QTest::newRow("binary") << QByteArray("\xff\xfe\0[Desktop Entry]\0Exec=\xc3", 25) << false;
        // An unterminated quote is still read as the path it opens.
        QTest::newRow("unterminated quote")
            << QByteArray("[Desktop Entry]\nExec=\"/usr/bin/marrowvale\n") << true;
    }
    void handEditedEntries()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, starts);
        QCOMPARE(AutostartEntry::startsProgram(entry, "/usr/bin/marrowvale"), starts);
    }

    // The program reached through a link is the same program.
    void linkToTheProgramNamesIt()
    {
        test::TempDir dir;
        const QString program = dir.write("bin/marrowvale", "#!/bin/sh\n");
        // On Unix QFile::link makes a symbolic link; Exec names the link and the program is its
        // target, so both must be resolved before they are compared.
        QVERIFY(QFile::link(program, dir.filePath("link")));
        QVERIFY(
            AutostartEntry::startsProgram("[Desktop Entry]\nExec=" + dir.filePath("link").toUtf8(), program));
    }

    void pathFollowsXdgConfigHome()
    {
        // Saved so the variable can be put back for the tests that follow.
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "/tmp/config-here");
        QCOMPARE(AutostartEntry::path(), "/tmp/config-here/autostart/marrowvale.desktop");
        // A relative value is ignored and the path falls back to ~/.config.
        qputenv("XDG_CONFIG_HOME", "relative/ignored");
        QCOMPARE(AutostartEntry::path(), QDir::homePath() + "/.config/autostart/marrowvale.desktop");
        qputenv("XDG_CONFIG_HOME", previous);
    }
};

QTEST_GUILESS_MAIN(tst_AutostartEntry)
#include "tst_AutostartEntry.moc"
