#include "platform/BlockDeviceFormat.h"

#include <QtTest>

using namespace mv;

namespace {

// A first sector with `text` written at `offset`, signed with 0x55AA at its end when `signature`.
QByteArray sector(qsizetype offset, const QByteArray& text, bool signature = true)
{
    QByteArray bytes(512, '\0');
    bytes.replace(offset, text.size(), text);
    if (signature) {
        bytes[510] = char(0x55);
        bytes[511] = char(0xAA);
    }
    return bytes;
}

} // namespace

// The format of a drive mounted through FUSE, which the mount table names only "fuseblk": udev's record where
// there is one (a person may not read the device), else the device's first sector. The exFAT and NTFS
// sectors are read from real drives by the tests of carried drives; FAT, which no test here can format, is
// told by the name of its kind alone.
class tst_BlockDeviceFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bootSector_data()
    {
        QTest::addColumn<QByteArray>("sector");
        QTest::addColumn<QString>("format");
        QTest::newRow("exFAT") << sector(3, "EXFAT   ") << "exfat";
        QTest::newRow("NTFS") << sector(3, "NTFS    ") << "ntfs";
        QTest::newRow("FAT32") << sector(82, "FAT32   ") << "vfat";
        QTest::newRow("FAT16") << sector(54, "FAT16   ") << "vfat";
        QTest::newRow("FAT32 without its signature") << sector(82, "FAT32   ", false) << "";
        // mkfs.fat writes its own name where exFAT and NTFS write theirs.
        QTest::newRow("only a maker's name") << sector(3, "mkfs.fat") << "";
        QTest::newRow("ext4's empty first sector") << QByteArray(512, '\0') << "";
        QTest::newRow("short read") << sector(3, "EXFAT   ").first(100) << "";
    }
    void bootSector()
    {
        QFETCH(QByteArray, sector);
        QFETCH(QString, format);
        QCOMPARE(detail::formatOfBootSector(sector), format);
    }

    void udevRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("format");
        QTest::newRow("probed") << QByteArray("S:disk/by-uuid/FF1F-F863\nE:ID_FS_UUID=FF1F-F863\n"
                                              "E:ID_FS_TYPE=exfat\nE:ID_FS_USAGE=filesystem\n")
                                << "exfat";
        QTest::newRow("not probed") << QByteArray("E:ID_FS_UUID=254F\nE:ID_FS_TYPE_OLD=ntfs\n") << "";
        QTest::newRow("no record") << QByteArray() << "";
    }
    void udevRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, format);
        QCOMPARE(detail::formatInUdevRecord(record), format);
    }
};

QTEST_GUILESS_MAIN(tst_BlockDeviceFormat)
#include "tst_BlockDeviceFormat.moc"
