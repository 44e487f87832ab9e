#include "model/HistoryConnection.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace mv;

namespace {

// A database of the user's at `path`, holding one row.
void makeDatabase(const QString& path)
{
    sqlite3* database = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &database), SQLITE_OK);
    QCOMPARE(sqlite3_exec(database, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');",
                 nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(database);
}

} // namespace

class tst_HistoryConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The history file is opened only where another user could neither have planted it nor read what is
    // written to it, and never through a link: refused, nothing of it is read, nothing is written beside it,
    // and the reason says why.
    void fileNotTheUsersAloneIsRefused_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("reason"); // "%1" stands for the folder
        QTest::newRow("folder of another user") << "other"
                                                << "“%1” belongs to another user";
        QTest::newRow("folder others may change") << "0777"
                                                  << "“%1” may be changed by other users";
        QTest::newRow("link to a database elsewhere") << "link"
                                                      << "it is a link";
    }

    void fileNotTheUsersAloneIsRefused()
    {
        QFETCH(QString, layout);
        QFETCH(QString, reason);
        test::TempDir temp;
        const QString folder = temp.mkdir("support");
        const QString elsewhere = temp.filePath("elsewhere.sqlite");
        makeDatabase(elsewhere);
        const QString path = folder + "/history.sqlite";
        if (layout == "link")
            QVERIFY(QFile::link(elsewhere, path));
        else
            QVERIFY(QFile::copy(elsewhere, path));
        if (layout == "other")
            MV_GIVE_TO_OTHER_USER(folder);
        if (layout == "0777")
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QByteArray bytes = test::TempDir::read(elsewhere);

        QString why;
        QVERIFY(!HistoryConnection::openFile(path, why));
        QCOMPARE(why, reason.arg(folder));
        QCOMPARE(test::TempDir::read(path), bytes);
        QCOMPARE(test::TempDir::read(elsewhere), bytes);
        QCOMPARE(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList { "history.sqlite" });
    }
};

QTEST_GUILESS_MAIN(tst_HistoryConnection)
#include "tst_HistoryConnection.moc"
