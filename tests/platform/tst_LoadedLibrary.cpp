/*
 * Checks that LoadedLibrary names what it could not open or resolve and still calls what it did
 * resolve, and that Md5 maps libcrypto only once a digest is constructed. Whether a library is
 * loaded is read from the process's own memory map.
 */
#include "platform/LoadedLibrary.h"
#include "platform/Md5.h"

#include <QFile>
#include <QtTest>

#include <string.h>

using namespace mv;

namespace {

// True only when the maps file opens and some mapping's path holds the name right after a slash.
bool isMapped(const QByteArray& soname)
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/" + soname);
}

} // namespace

class tst_LoadedLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whatCannotBeFoundIsToldAndNeverCalled()
    {
        LoadedLibrary missing("libmarrowvale-nowhere.so.1");
        QVERIFY(!missing.resolve<decltype(strlen)>("strlen"));
        QVERIFY2(missing.error().contains("libmarrowvale-nowhere.so.1"), qPrintable(missing.error()));

        LoadedLibrary c("libc.so.6");
        QVERIFY(c.error().isEmpty());
        auto* length = MV_RESOLVE(c, strlen);
        QVERIFY(length);
        QCOMPARE(length("four"), size_t(4));
        QVERIFY(!c.resolve<decltype(strlen)>("marrowvale_no_such_function"));
        QVERIFY2(c.error().contains("marrowvale_no_such_function"), qPrintable(c.error()));
        // The first missing name is the one kept.
        c.resolve<decltype(strlen)>("marrowvale_another_missing_function");
        QVERIFY2(c.error().contains("marrowvale_no_such_function"), qPrintable(c.error()));
    }

    // Every start would pay for loading libcrypto (and what it pulls in) before the tray icon could show.
    void libcryptoLoadsAtTheFirstDigest()
    {
        // This holds only if nothing earlier in the process has loaded libcrypto.
        QVERIFY(!isMapped("libcrypto.so.3"));
        Md5 digest;
        QVERIFY(!digest.isBroken());
        QVERIFY(isMapped("libcrypto.so.3"));
        digest.add("ab", 2);
        digest.add("c", 1);
        QCOMPARE(digest.hex(), QString("900150983cd24fb0d6963f7d28e17f72"));
        // hex() does not end the digest: a later add() still changes what it returns.
        digest.add("d", 1);
        QCOMPARE(digest.hex(), QString("e2fc714c4727ee9395f324cd2e7f331f"));
    }
};

QTEST_GUILESS_MAIN(tst_LoadedLibrary)
#include "tst_LoadedLibrary.moc"
