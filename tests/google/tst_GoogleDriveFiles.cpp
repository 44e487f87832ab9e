/*
 * Runs GoogleDriveClient's file operations against the fake Google server and checks both what the
 * client returns and what it sent, read back from the server's request journal. Each test seeds
 * items and sets knobs or fault rules on m_server, builds a client through a DriveClientHarness,
 * and waits for each coroutine with waitForOutcome; failureOf gives an empty string on success and
 * the error text otherwise. Journal entries record the method, the path, the query pairs in the
 * order sent and a body digest, and the helpers here pick out query items by key.
 * ensureConcurrently starts several ensureFolder calls before awaiting any, to check that
 * concurrent callers share one creation.
 */
#include "DriveClientHarness.h"
#include "google/GoogleDriveError.h"
#include "support/FakeGoogleSuite.h"

#include <QJsonDocument>
#include <QtTest>

using namespace mv;
using mv::test::DriveClientHarness;
using mv::test::FakeGoogleServer;
using mv::test::FakeGoogleSuite;

namespace {

const QString folderType = GoogleDriveItem::folderMimeType;

// Builds a folder item for seeding; when no parent is given, it sits under the fake's Drive root
// id.
QJsonObject folderNamed(const QString& name, const QString& parent = FakeGoogleServer::driveRootID)
{
    return { { "name", name }, { "mimeType", folderType }, { "parents", QJsonArray { parent } } };
}

// Gives an empty string when the value is not an object or has no id.
QString idOf(const QJsonValue& item)
{
    return item.toObject().value("id").toString();
}

// A query item of a journal entry, in the order sent; "<absent>" when it was not sent.
QString queryValue(const QJsonValue& entry, const QString& key)
{
    // Each query entry is a two-item [key, value] array; the first match wins, so a repeated key
    // reports its first value.
    for (const QJsonValue& pair : entry["query"].toArray()) {
        if (pair[0].toString() == key)
            return pair[1].toString();
    }
    // The marker differs from any sent value, including an empty one, so a check can tell an
    // unsent item from an empty one.
    return "<absent>";
}

QStringList queryKeys(const QJsonValue& entry)
{
    QStringList keys;
    for (const QJsonValue& pair : entry["query"].toArray())
        keys << pair[0].toString();
    return keys;
}

// The fake's stored items, by id.
QJsonObject storedItems(FakeGoogleServer& server)
{
    // The whole fake state is read on each call, so it reflects every request already answered.
    return server.state()["drive"].toObject()["items"].toObject();
}

// The parameters are taken by value so the coroutine keeps its own copies of the name and the
// parent across its suspensions.
QCoro::Task<QStringList> ensureConcurrently(
    GoogleDriveClient& client, int count, QString name, QString parent)
{
    // Tasks start at once: all are under way before the first is awaited.
    std::vector<QCoro::Task<GoogleDriveItem>> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back(client.ensureFolder(name, parent));
    QStringList ids;
    // The tasks are awaited in the order they were started, so the ids come back in that order,
    // one per call.
    for (auto& task : tasks) {
        const GoogleDriveItem item = co_await task;
        ids << item.id;
    }
    co_return ids;
}

} // namespace

// The Drive file operations against the fake Google server: listings and their pages, finding or creating
// a folder, reading an item, the quota and the trash.
class tst_GoogleDriveFiles : public FakeGoogleSuite {
    Q_OBJECT

private Q_SLOTS:
    void listingFollowsPages()
    {
        // seedDriveItems returns the seeded items with the ids the fake gave them, so the new
        // folder's id becomes the listing's parent.
        const QString parent = idOf(m_server.seedDriveItems({ folderNamed("Backup") }).first());
        QJsonArray files;
        for (int i = 1; i <= 7; ++i)
            files.append(QJsonObject { { "name", QString("f%1.txt").arg(i) }, { "mimeType", "text/plain" },
                { "size", QString::number(i) }, { "parents", QJsonArray { parent } } });
        // A trashed file under the same parent; the query's trashed = false clause must keep it
        // out of the listing.
        files.append(QJsonObject { { "name", "gone.txt" }, { "mimeType", "text/plain" }, { "trashed", true },
            { "parents", QJsonArray { parent } } });
        m_server.seedDriveItems(files);
        // With pages capped at three items, the seven files take three requests of 3, 3 and 1
        // items.
        m_server.setKnobs({ { "drive.pageSizeCap", 3 } });

        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        const QString query = QString("'%1' in parents and trashed = false").arg(parent);
        const auto listed = test::waitForOutcome(client.list(query, 1000));
        QCOMPARE(test::failureOf(listed), QString());
        QStringList names;
        // Each file's size equals its index, so the "name:size" pairs check both that sizes were
        // parsed and that page order was kept.
        for (const GoogleDriveItem& item : *listed.value)
            names << item.name + ":" + QString::number(item.sizeBytes());
        QCOMPARE(names,
            (QStringList {
                "f1.txt:1", "f2.txt:2", "f3.txt:3", "f4.txt:4", "f5.txt:5", "f6.txt:6", "f7.txt:7" }));

        // The fake's page tokens hold "+" and "/": it records a violation for any it does not know.
        const QJsonArray requests = m_server.requestsTo("/drive/v3/files");
        QCOMPARE(requests.size(), 3);
        // The first request has no pageToken; later requests append it after the same four items,
        // in the order sent.
        QCOMPARE(queryKeys(requests[0]), (QStringList { "q", "pageSize", "fields", "spaces" }));
        QCOMPARE(queryKeys(requests[2]), (QStringList { "q", "pageSize", "fields", "spaces", "pageToken" }));
        QCOMPARE(queryValue(requests[1], "q"), query);
        QCOMPARE(queryValue(requests[0], "fields"),
            "nextPageToken,files(id,name,mimeType,size,md5Checksum,modifiedTime,parents,trashed)");
        QCOMPARE(queryValue(requests[0], "spaces"), "drive");
        // Successive pages carry different tokens, so the client passed on each new nextPageToken
        // instead of repeating the first one.
        QVERIFY(queryValue(requests[1], "pageToken") != queryValue(requests[2], "pageToken"));
    }

    // Asked sizes above 1000 are sent as 1000 and smaller ones as asked; the rows for 1000 and
    // 1001 bracket the boundary.
    void pageSizeIsCapped_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("sent");
        QTest::newRow("5000") << 5000 << "1000";
        QTest::newRow("1001") << 1001 << "1000";
        QTest::newRow("1000") << 1000 << "1000";
        QTest::newRow("10") << 10 << "10";
    }

    void pageSizeIsCapped()
    {
        QFETCH(int, asked);
        QFETCH(QString, sent);
        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        QCOMPARE(test::failureOf(test::waitForOutcome(client.list("trashed = false", asked))), QString());
        QCOMPARE(queryValue(m_server.requestsTo("/drive/v3/files").first(), "pageSize"), sent);
    }

    // A folder with more items than the cap fails as a whole rather than looking smaller than it is.
    void listingOverTheCapFails()
    {
        // This knob makes the fake answer as if 260,000 items matched the query.
        m_server.setKnobs({ { "drive.synthetic", 260'000 } });
        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        const auto listed = test::waitForOutcome(client.list("trashed = false", 1000));
        QCOMPARE(test::failureOf(listed),
            "The Drive folder listing has more than 250,000 items and cannot be indexed safely.");
        // At 1000 items a page, 250 requests reach exactly 250,000 items; the client stops there
        // with the error and never asks for a 251st page.
        QCOMPARE(m_server.requestsTo("/drive/v3/files").size(), 250);
    }

    // Each row gives a folder name, the quoted literal the search must contain, the type of a
    // same-named item to seed (empty for none) and whether a folder must be created. In the
    // literal a backslash is doubled and an apostrophe gets a backslash before it, so a\'b becomes
    // a\\\'b; plus signs and ampersands stay as they are.
    void ensureFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("literal"); // the name as the search query must hold it
        QTest::addColumn<QString>("sameNamedType"); // mimeType of an item already there, empty for none
        QTest::addColumn<bool>("created");

        QTest::newRow("apostrophe, found") << "O'Brien"
                                           << "O\\'Brien" << folderType << false;
        QTest::newRow("apostrophe, created") << "O'Brien"
                                             << "O\\'Brien" << QString() << true;
        QTest::newRow("backslash, found") << "back\\slash"
                                          << "back\\\\slash" << folderType << false;
        QTest::newRow("backslash, created") << "back\\slash"
                                            << "back\\\\slash" << QString() << true;
        QTest::newRow("backslash before apostrophe") << "a\\'b"
                                                     << "a\\\\\\'b" << folderType << false;
        QTest::newRow("plus and ampersand, found") << "C++ & Co"
                                                   << "C++ & Co" << folderType << false;
        QTest::newRow("plus and ampersand, created") << "C++ & Co"
                                                     << "C++ & Co" << QString() << true;
        // A same-named item that is not a folder is left out by the query's mimeType clause, so a
        // folder is still created.
        QTest::newRow("same-named file") << "Report"
                                         << "Report"
                                         << "text/plain" << true;
    }

    void ensureFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, literal);
        QFETCH(QString, sameNamedType);
        QFETCH(bool, created);

        const QString parent = idOf(m_server.seedDriveItems({ folderNamed("Backup") }).first());
        QString existing;
        if (!sameNamedType.isEmpty()) {
            // A trashed folder of that name, and one in another parent, are never the answer.
            m_server.seedDriveItems({ QJsonObject { { "name", name }, { "mimeType", folderType },
                                          { "trashed", true }, { "parents", QJsonArray { parent } } },
                folderNamed(name) });
            // The item seeded last is the one the search must find; its id goes into existing,
            // which stays empty when nothing was seeded.
            existing = idOf(m_server
                                .seedDriveItems({ QJsonObject { { "name", name },
                                    { "mimeType", sameNamedType }, { "parents", QJsonArray { parent } } } })
                                .first());
        }

        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        const auto ensured = test::waitForOutcome(client.ensureFolder(name, parent));
        QCOMPARE(test::failureOf(ensured), QString());
        QCOMPARE(ensured.value->name, name);
        QCOMPARE(ensured.value->mimeType, folderType);
        QCOMPARE(ensured.value->parents, QStringList { parent });

        const QJsonArray searches = m_server.requestsTo("/drive/v3/files");
        // The first request to the files path is the search, sent as a GET.
        QCOMPARE(searches.first()["method"].toString(), "GET");
        QCOMPARE(queryValue(searches.first(), "q"),
            QString("name = '%1' and mimeType = '%2' and trashed = false and '%3' in parents")
                .arg(literal, folderType, parent));
        // The search asks for at most ten matches.
        QCOMPARE(queryValue(searches.first(), "pageSize"), "10");
        // Every request to the files path after the search is a creation, so a folder that was
        // found must lead to none.
        const qsizetype creations = searches.size() - 1;
        QCOMPARE(creations, created ? 1 : 0);
        if (created) {
            // In the same-named-file row, the created folder must not take the file's id; the new
            // folder's name is then checked among the fake's stored items.
            QVERIFY(ensured.value->id != existing);
            QCOMPARE(storedItems(m_server).value(ensured.value->id)["name"].toString(), name);
        } else {
            QCOMPARE(ensured.value->id, existing);
        }
    }

    // Identifiers are one path segment and one query literal, whatever they hold.
    void identifiersStayWhole()
    {
        // The id holds a slash, a question mark, a hash, an apostrophe and a backslash, any of
        // which would split a URL path, a query or a quoted literal if it went unescaped.
        const QString odd = "a/b?c#d'e\\f";
        // Sub's parent is the odd id, so ensureFolder must quote that id inside the query's
        // in-parents clause to find "q".
        m_server.seedDriveItems(
            { QJsonObject { { "id", odd }, { "name", "Odd" }, { "mimeType", folderType } },
                QJsonObject { { "id", "q" }, { "name", "Sub" }, { "mimeType", folderType },
                    { "parents", QJsonArray { odd } } } });

        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        const auto read = test::waitForOutcome(client.folder(odd));
        QCOMPARE(test::failureOf(read), QString());
        QCOMPARE(read.value->name, "Odd");

        const auto found = test::waitForOutcome(client.ensureFolder("Sub", odd));
        QCOMPARE(test::failureOf(found), QString());
        QCOMPARE(found.value->id, "q");

        QCOMPARE(test::failureOf(test::waitForOutcome(client.trash(odd))), QString());
        QCOMPARE(storedItems(m_server).value(odd)["trashed"].toBool(), true);

        // An empty id fails with a fixed message before any request is made.
        QCOMPARE(test::failureOf(test::waitForOutcome(client.folder(QString()))),
            "A Google Drive item has an empty identifier; nothing was sent.");
        QCOMPARE(test::failureOf(test::waitForOutcome(client.trash(QString()))),
            "A Google Drive item has an empty identifier; nothing was sent.");
        // No request was made to the bare files path that an empty identifier would produce.
        QCOMPARE(m_server.requestsTo("/drive/v3/files/").size(), 0);
    }

    void concurrentEnsureFolderCreatesOne()
    {
        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        // Eight calls for the same name and parent are under way together, and all must answer
        // with the one folder.
        const QStringList ids
            = QCoro::waitFor(ensureConcurrently(client, 8, "Marrowvale", FakeGoogleServer::driveRootID));
        QCOMPARE(ids.size(), 8);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 1);
        int creations = 0;
        // The bool adds 1 for each POST, so this counts creations.
        for (const QJsonValue& entry : m_server.requestsTo("/drive/v3/files"))
            creations += entry["method"].toString() == "POST";
        QCOMPARE(creations, 1);
        // The fake holds only that one folder.
        QCOMPARE(storedItems(m_server).size(), 1);

        // Another name under the same parent is not held up by the first.
        const QStringList others
            = QCoro::waitFor(ensureConcurrently(client, 2, "Other", FakeGoogleServer::driveRootID));
        // The two concurrent "Other" calls also share one folder, which differs from the first
        // one.
        QCOMPARE(others.first(), others.last());
        QVERIFY(others.first() != ids.first());
    }

    // A 202 carrying a well-formed folder is still an error, and its description ends with an
    // empty message after the status; the 403 carries Drive's message.
    void creationFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        QTest::newRow("202 is no success") << 202 << "Google Drive returned HTTP 202. ";
        QTest::newRow("403")
            << 403 << "Google Drive returned HTTP 403. The user's Drive storage quota has been exceeded.";
    }

    void creationFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, failure);
        const QString body = status == 202
            ? "{\"id\":\"x\",\"name\":\"Marrowvale\",\"mimeType\":\"application/vnd.google-apps.folder\"}"
            : "{\"error\":{\"code\":403,\"message\":\"The user's Drive storage quota has been exceeded.\"}}";
        m_server.addFaults({ QJsonObject { { "method", "POST" }, { "status", status }, { "body", body } } });
        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        const QString text = test::failureOf(test::waitForOutcome(client.ensureFolder("Marrowvale", "root")));
        // Only the expected prefix is compared, so anything the client adds after it does not
        // matter.
        QCOMPARE(text.left(failure.size()), failure);
        // One search and one refused creation were sent: the client does not retry the POST.
        QCOMPARE(m_server.requestsTo("/drive/v3/files").size(), 2);
    }

    // Drive says why it refused by a reason code beside its message, which is for people and may change or
    // come in their language: the code is kept, and storage that is full is known by it.
    void aRefusalKeepsGooglesReason_data()
    {
        QTest::addColumn<QJsonObject>("answer"); // the fault's answer
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("storageFull");
        QTest::addColumn<QString>("description");
        // Every refusal is a 403 in the usageLimits domain; only the reason and the message change
        // between rows.
        const auto refusal = [](const QString& reason, const QString& message) {
            return QJsonObject { { "status", 403 }, { "reason", reason }, { "domain", "usageLimits" },
                { "message", message } };
        };
        QTest::newRow("storage full")
            << refusal("storageQuotaExceeded", "The user's Drive storage quota has been exceeded.")
            << "storageQuotaExceeded" << true
            << "Google Drive returned HTTP 403. The user's Drive storage quota has been exceeded.";
        QTest::newRow("storage full, in the person's language")
            << refusal("storageQuotaExceeded", "Das Speicherkontingent des Nutzers ist aufgebraucht.")
            << "storageQuotaExceeded" << true
            << "Google Drive returned HTTP 403. Das Speicherkontingent des Nutzers ist aufgebraucht.";
        // Both storageQuotaExceeded and the older quotaExceeded count as full storage, while a
        // rate limit with the same status does not.
        QTest::newRow("storage full, the older name")
            << refusal("quotaExceeded", "The user has exceeded their Drive storage quota") << "quotaExceeded"
            << true << "Google Drive returned HTTP 403. The user has exceeded their Drive storage quota";
        QTest::newRow("a rate limit")
            << refusal("userRateLimitExceeded", "User Rate Limit Exceeded.") << "userRateLimitExceeded"
            << false << "Google Drive returned HTTP 403. User Rate Limit Exceeded.";
        // Without an error envelope the reason is empty, and the raw body becomes the message with
        // its line break turned into a space.
        QTest::newRow("no envelope") << QJsonObject {
            { "status", 403 }, { "body", "storage quota\nexceeded" }
        } << "" << false << "Google Drive returned HTTP 403. storage quota exceeded";
    }
    void aRefusalKeepsGooglesReason()
    {
        QFETCH(QJsonObject, answer);
        answer.insert("method", "POST");
        m_server.addFaults({ answer });
        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        const auto outcome = test::waitForOutcome(client.ensureFolder("Marrowvale", "root"));
        QVERIFY(outcome.error);
        // Rethrowing gives access to GoogleDriveError's accessors; a match returns early, so QFAIL
        // is reached only for any other exception type.
        try {
            std::rethrow_exception(outcome.error);
        } catch (const GoogleDriveError& error) {
            QTEST(error.reason(), "reason");
            QTEST(error.storageFull(), "storageFull");
            QTEST(error.description(), "description");
            return;
        } catch (...) {
        }
        QFAIL("not a GoogleDriveError");
    }

    void ensureFolderStopsWhenTheSearchFails()
    {
        m_server.addFaults({ QJsonObject { { "method", "GET" }, { "status", 403 },
            { "body", "{\"error\":{\"message\":\"Insufficient permissions\"}}" } } });
        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        QCOMPARE(test::failureOf(test::waitForOutcome(client.ensureFolder("Marrowvale", "root"))),
            "Google Drive returned HTTP 403. Insufficient permissions");
        // A failed search ends ensureFolder: only the one GET was sent, and no creation was tried.
        QCOMPARE(m_server.requestsTo("/drive/v3/files").size(), 1);
    }

    void quota_data()
    {
        QTest::addColumn<QByteArray>("storageQuota"); // the fake's knob as JSON; false leaves it out
        QTest::addColumn<QString>("expected"); // "<limit>|<usage>", "-" for absent

        // Counts come as decimal strings and are read into 64-bit values; this limit does not fit
        // in 32 bits.
        QTest::newRow("limit and usage")
            << QByteArray("{\"limit\":\"16106127360\",\"usage\":\"42\"}") << "16106127360|42";
        QTest::newRow("usage only") << QByteArray("{\"usage\":\"1234\"}") << "-|1234";
        QTest::newRow("no storage quota") << QByteArray("false") << "-|-";
        // A limit that is not a number reads as absent, while the usage beside it is still kept.
        QTest::newRow("unreadable limit") << QByteArray("{\"limit\":\"lots\",\"usage\":\"0\"}") << "-|0";
    }

    void quota()
    {
        QFETCH(QByteArray, storageQuota);
        QFETCH(QString, expected);
        // The text is wrapped in brackets because QJsonDocument parses only an object or an array
        // at the top level; this lets the bare false of one row through as a value.
        const QJsonValue knob = QJsonDocument::fromJson("[" + storageQuota + "]").array().first();
        m_server.setKnobs({ { "drive.quota", knob } });
        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        const auto read = test::waitForOutcome(client.quota());
        QCOMPARE(test::failureOf(read), QString());
        // An absent count is shown as "-", so both halves of the pair compare as one string.
        const auto text = [](const std::optional<qint64>& count) {
            return count ? QString::number(*count) : QString("-");
        };
        QCOMPARE(text(read.value->limit) + "|" + text(read.value->usage), expected);
        // Only the quota fields are asked of the about endpoint.
        QCOMPARE(queryValue(m_server.requestsTo("/drive/v3/about").first(), "fields"),
            "storageQuota(limit,usage)");
    }

    void trash_data()
    {
        QTest::addColumn<int>("status"); // of a fault rule answering the PATCH, 0 for the fake's own answer
        QTest::newRow("200 with the item") << 0;
        QTest::newRow("204") << 204;
    }

    void trash()
    {
        QFETCH(int, status);
        const QString id = idOf(m_server
                                    .seedDriveItems({ QJsonObject { { "name", "old.txt" },
                                        { "mimeType", "text/plain" }, { "size", "3" } } })
                                    .first());
        // A status of zero leaves the answer to the fake's own handling; any other status adds a
        // fault rule that answers the PATCH with it.
        if (status)
            m_server.addFaults({ QJsonObject { { "method", "PATCH" }, { "status", status } } });
        DriveClientHarness harness(m_server);
        GoogleDriveClient client = harness.client();
        // A 204, which carries no item, is accepted as success just like a 200 with the item.
        QCOMPARE(test::failureOf(test::waitForOutcome(client.trash(id))), QString());

        const QJsonArray requests = m_server.requestsTo("/drive/v3/files/" + id);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first()["method"].toString(), "PATCH");
        QCOMPARE(queryValue(requests.first(), "fields"), "id");
        // The journal keeps an MD5 of each body, so the sent JSON is checked byte for byte:
        // exactly {"trashed":true}, with no spaces.
        QCOMPARE(requests.first()["bodyMd5"].toString(),
            QString::fromLatin1(
                QCryptographicHash::hash("{\"trashed\":true}", QCryptographicHash::Md5).toHex()));
        // The stored flag is checked only in the row that the fake answered itself.
        if (!status)
            QCOMPARE(storedItems(m_server).value(id)["trashed"].toBool(), true);
    }
};

QTEST_GUILESS_MAIN(tst_GoogleDriveFiles)
#include "tst_GoogleDriveFiles.moc"
