/*
 * Checks how MountedModes::of turns a mount type and its comma-separated option string into four
 * flags: modesFromOptions, ownersFromOptions, permissionsUnchecked and fromDriver. decision_data
 * lists one row per mount, pairing a type and options with the flags expected. decision calls of
 * on each row and compares the flags one at a time.
 */
#include "model/MountedModes.h"

#include <QTest>

using namespace mv;

// Lets MountedModes be a QTest column type, so rows can hold it and QFETCH can copy it back out.
Q_DECLARE_METATYPE(mv::MountedModes)

// What a share's mount options, as the mount table gives them, decide of the modes and owners it shows.
class tst_MountedModes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Most CIFS rows reuse the shared options in common and append only the options the row is
    // about.
    void decision_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("options");
        // Braced values fill modesFromOptions, ownersFromOptions, permissionsUnchecked and
        // fromDriver in that order; any value left out keeps its default.
        QTest::addColumn<MountedModes>("decided");
        // The fields: modes and owners from the options, permissions unchecked, shown as a FUSE driver likes.
        const QString common = QStringLiteral("rw,relatime,vers=3.1.1,cache=strict,username=ana,uid=1000,"
                                              "noforceuid,gid=1000,noforcegid,addr=192.168.1.5");
        // With nounix the share cannot carry modes or owners, so both come from the options, while
        // permissions are still checked.
        QTest::newRow("a NAS's fstab line: dir_mode=0777, no Unix extensions")
            << "cifs" << common + ",file_mode=0777,dir_mode=0777,soft,nounix,serverino,mapposix"
            << MountedModes { true, true, false };
        QTest::newRow("the same over smb3") << "smb3" << common + ",file_mode=0755,dir_mode=0755,nounix"
                                            << MountedModes { true, true, false };
        // noperm is the only option that sets permissionsUnchecked in these rows.
        QTest::newRow("noperm: nothing checks who writes")
            << "cifs" << common + ",file_mode=0755,dir_mode=0755,nounix,noperm"
            << MountedModes { true, true, true };
        // The noforceuid in common is part of this row, so with unix the owners stay those of the
        // server.
        QTest::newRow("Unix extensions keep modes and owners")
            << "cifs" << common + ",file_mode=0755,dir_mode=0755,unix,serverino"
            << MountedModes { false, false, false };
        // forceuid makes the owners come from the options even though unix keeps the modes.
        QTest::newRow("Unix extensions with forceuid: modes kept, one owner")
            << "cifs"
            << "rw,vers=1.0,uid=1000,forceuid,gid=1000,forcegid,file_mode=0755,dir_mode=0755,unix"
            << MountedModes { false, true, false };
        QTest::newRow("POSIX extensions") << "smb3" << common + ",file_mode=0755,dir_mode=0755,posix"
                                          << MountedModes { false, false, false };
        QTest::newRow("modes kept in the ACL, owners from the SID")
            << "cifs" << common + ",file_mode=0755,dir_mode=0755,nounix,cifsacl"
            << MountedModes { false, false, false };
        // modefromsid keeps the modes on the share, but the owners still come from the options,
        // unlike cifsacl above.
        QTest::newRow("modes from the SID only")
            << "cifs" << common + ",file_mode=0755,dir_mode=0755,nounix,modefromsid"
            << MountedModes { false, true, false };
        // Options are matched as whole comma-separated items, so unix and noperm inside username=
        // and domain= values count for nothing; only the bare nounix counts.
        QTest::newRow("an option's name inside another's value is no option")
            << "cifs"
            << "rw,username=unix,domain=noperm,nounix,dir_mode=0777" << MountedModes { true, true, false };
        // The same option names give no flags here, so the CIFS options count only for the cifs
        // and smb3 types.
        QTest::newRow("not a CIFS share")
            << "nfs4"
            << "rw,vers=4.2,noperm,nounix" << MountedModes { false, false, false };
        QTest::newRow("a local file system") << "ext4"
                                             << "rw,relatime" << MountedModes {};
        // Whether sshfs maps owners (idmap=user) or bindfs forces them (--map, --perms) never shows here.
        QTest::newRow("sshfs") << "fuse.sshfs"
                               << "rw,user_id=0,group_id=0,allow_other"
                               << MountedModes { false, false, false, true };
        // A plain fuse type, with no subtype, still counts as a FUSE driver.
        QTest::newRow("bindfs, named by no subtype")
            << "fuse"
            << "rw,user_id=0,group_id=0,default_permissions,allow_other"
            << MountedModes { false, false, false, true };
        QTest::newRow("ntfs-3g on a device") << "fuseblk"
                                             << "rw,user_id=0,group_id=0,allow_other,blksize=4096"
                                             << MountedModes { false, false, false, true };
        // fusectl begins with the letters of fuse but gets no flags, so the test is not a prefix
        // match on the type.
        QTest::newRow("a type only named like FUSE") << "fusectl"
                                                     << "rw,relatime" << MountedModes {};
    }
    // Each flag is compared on its own, so a failure names the flag that differs, and MountedModes
    // needs no equality operator.
    void decision()
    {
        QFETCH(QString, type);
        QFETCH(QString, options);
        QFETCH(MountedModes, decided);
        const MountedModes found = MountedModes::of(type, options);
        QCOMPARE(found.modesFromOptions, decided.modesFromOptions);
        QCOMPARE(found.ownersFromOptions, decided.ownersFromOptions);
        QCOMPARE(found.permissionsUnchecked, decided.permissionsUnchecked);
        QCOMPARE(found.fromDriver, decided.fromDriver);
    }
};

QTEST_GUILESS_MAIN(tst_MountedModes)
#include "tst_MountedModes.moc"
