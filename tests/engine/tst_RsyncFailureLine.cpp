/*
 * Tests how one rsync error line is read into what was tried, on which side, on which path or
 * paths and with which error code. It then tests how a whole run's lines, collected by the output
 * parser, become one failure statement with a cause. The reading test also checks that
 * DestinationFailure::of and RsyncItemFailure::of, both built from the same reading, agree with
 * it. The summary tests feed lines to RsyncOutputParser in order, set an exit code on a hand-built
 * RsyncOutcome, take an RsyncVerdict for a backup or a restore, and compare what
 * RsyncTransfer::failureOf says. A last table checks lines that must not read as an item's failure
 * at all.
 */
#include "engine/rsync/DestinationFailure.h"
#include "engine/rsync/RsyncFailureLine.h"
#include "engine/rsync/RsyncItemFailure.h"
#include "engine/rsync/RsyncOutputParser.h"
#include "engine/transfer/RsyncTransfer.h"

#include <QtTest>

using mv::RsyncFailureLine;
using Operation = RsyncFailureLine::Operation;

// The enum types are declared as metatypes so addColumn and QFETCH can carry them as test data.
Q_DECLARE_METATYPE(RsyncFailureLine::Operation)
Q_DECLARE_METATYPE(mv::FailureCause)

class tst_RsyncFailureLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // rsync's lines about an item, as rsync 3.2 and later print them (with the side that failed) and as rsync
    // 3.1 does (without it, and so every line a server of that age sends): what was tried, on which side,
    // on what, and why. The destination's failures and the summary's items are read from the same reading,
    // so they agree on every line.
    void readsLinesWithAndWithoutTheirRole_data()
    {
        // The raw line comes first, then every field the reading must produce. secondPath is empty
        // for lines that name only one path.
        QTest::addColumn<QString>("line");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("atDestination");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("secondPath");
        QTest::addColumn<int>("code");
        // rsync 3.2 and later
        QTest::newRow("a folder's time")
            << R"(rsync: [generator] failed to set times on "/srv/shared/.": Operation not permitted (1))"
            << Operation::setTime << true << "/srv/shared/."
            << "" << 1;
        // The path is taken from between the quotes as it stands. Here a folder keeps its trailing
        // "/.", which is not normalised away.
        QTest::newRow("a file's permissions")
            << R"(rsync: [generator] failed to set permissions on "/srv/shared/c.txt": Operation not permitted (1))"
            << Operation::setPermissions << true << "/srv/shared/c.txt"
            << "" << 1;
        QTest::newRow("a folder's group")
            << R"(rsync: [generator] chgrp "/srv/shared/." failed: Operation not permitted (1))"
            << Operation::setGroup << true << "/srv/shared/."
            << "" << 1;
        QTest::newRow("a file's owner")
            << R"(rsync: [generator] chown "/srv/shared/a" failed: Operation not permitted (1))"
            << Operation::setOwner << true << "/srv/shared/a"
            << "" << 1;
        // The temporary file's name, with its colon and random suffix, is kept whole. The
        // bracketed role puts the failure at the destination.
        QTest::newRow("a temporary file")
            << R"(rsync: [receiver] mkstemp "/t/.rsync-partial/a:b.txt.N4zPwS" failed: Invalid argument (22))"
            << Operation::createFile << true << "/t/.rsync-partial/a:b.txt.N4zPwS"
            << "" << 22;
        // In a symlink line the path is the link and secondPath is the target after "->". The
        // target may contain a space because it is quoted.
        QTest::newRow("a link and its target")
            << R"(rsync: [generator] symlink "/t/sub/lnk" -> "no where" failed: Function not implemented (38))"
            << Operation::makeLink << true << "/t/sub/lnk"
            << "no where" << 38;
        // The role is matched regardless of case, so "[Receiver]" still counts as the destination.
        QTest::newRow("a folder, the role capitalised")
            << R"(rsync: [Receiver] mkdir "/media/ana/Backup SSD/Documents" failed: Permission denied (13))"
            << Operation::makeFolder << true << "/media/ana/Backup SSD/Documents"
            << "" << 13;
        // The path goes through escape decoding. Octal 351 is a lone byte that is not UTF-8, so it
        // becomes U+FFFD.
        QTest::newRow("a write, an escaped byte")
            << R"(rsync: [receiver] write failed on "/t/caf\#351.bin": Disk quota exceeded (122))"
            << Operation::writeFile << true << QStringLiteral("/t/caf\uFFFD.bin") << "" << 122;
        // A sender role puts the failure on the source side, so atDestination is false.
        QTest::newRow("a source file")
            << R"(rsync: [sender] send_files failed to open "/s/locked.txt": Permission denied (13))"
            << Operation::openFile << false << "/s/locked.txt"
            << "" << 13;
        // An opendir with a generator role is at the destination. The matching line without a
        // role, further down, reads as the source.
        QTest::newRow("a folder listed at the destination")
            << R"(rsync: [generator] opendir "/t/old" failed: Permission denied (13))"
            << Operation::openFolder << true << "/t/old"
            << "" << 13;
        // rsync 3.1
        QTest::newRow("3.1, a folder's time")
            << R"(rsync: failed to set times on "/srv/shared/.": Operation not permitted (1))"
            << Operation::setTime << true << "/srv/shared/."
            << "" << 1;
        // These lines carry no role. Their side must then follow from the operation alone: setting
        // times, groups, temporary files, renames and writes read as destination, and opening a
        // file or folder reads as source.
        QTest::newRow("3.1, a folder's group")
            << R"(rsync: chgrp "/srv/shared/." failed: Operation not permitted (1))" << Operation::setGroup
            << true << "/srv/shared/."
            << "" << 1;
        QTest::newRow("3.1, a temporary file")
            << R"(rsync: mkstemp "/t/.rsync-partial/a:b.txt.N4zPwS" failed: Invalid argument (22))"
            << Operation::createFile << true << "/t/.rsync-partial/a:b.txt.N4zPwS"
            << "" << 22;
        // secondPath is the destination-relative name the rename puts in place, not an absolute
        // path like the first.
        QTest::newRow("3.1, a rename")
            << R"(rsync: rename "/t/.rsync-partial/a.txt" -> "a.txt": No space left on device (28))"
            << Operation::renameFile << true << "/t/.rsync-partial/a.txt"
            << "a.txt" << 28;
        QTest::newRow("3.1, a write") << R"(rsync: write failed on "/t/big.bin": Disk quota exceeded (122))"
                                      << Operation::writeFile << true << "/t/big.bin"
                                      << "" << 122;
        QTest::newRow("3.1, a source file")
            << R"(rsync: send_files failed to open "/s/locked.txt": Permission denied (13))"
            << Operation::openFile << false << "/s/locked.txt"
            << "" << 13;
        QTest::newRow("3.1, a source folder")
            << R"(rsync: opendir "/s/locked" failed: Permission denied (13))" << Operation::openFolder
            << false << "/s/locked"
            << "" << 13;
        // link_stat has no operation of its own, so it reads as Operation::other but still keeps
        // its path and code.
        QTest::newRow("3.1, a source item gone")
            << R"(rsync: link_stat "/s/missing" failed: No such file or directory (2))" << Operation::other
            << false << "/s/missing"
            << "" << 2;
        // A deletion names its item unquoted, relative to the destination.
        QTest::newRow("a deletion refused")
            << R"(rsync: [generator] delete_file: unlink(theirs (1).txt) failed: Operation not permitted (1))"
            << Operation::deleteItem << true << "theirs (1).txt"
            << "" << 1;
        // A deletion names its item in parentheses rather than quotes. That item may itself hold
        // parentheses, as in "theirs (1).txt". unlink reads as deleteItem and rmdir as
        // deleteFolder.
        QTest::newRow("3.1, a folder's deletion refused")
            << R"(rsync: delete_file: rmdir(old/sub) failed: Permission denied (13))"
            << Operation::deleteFolder << true << "old/sub"
            << "" << 13;
    }
    void readsLinesWithAndWithoutTheirRole()
    {
        QFETCH(QString, line);
        QFETCH(Operation, operation);
        QFETCH(bool, atDestination);
        QFETCH(QString, path);
        QFETCH(QString, secondPath);
        QFETCH(int, code);
        // read() returns an empty optional for any line that is not an item's failure. Every row
        // here must give a value.
        const std::optional<RsyncFailureLine> read = RsyncFailureLine::read(line);
        QVERIFY(read);
        QCOMPARE(read->operation, operation);
        QCOMPARE(read->atDestination, atDestination);
        QCOMPARE(read->path, path);
        // A line naming one path leaves secondPath empty, so value_or makes it compare equal to
        // the empty column.
        QCOMPARE(read->secondPath.value_or(QString()), secondPath);
        QCOMPARE(read->code, code);

        // A DestinationFailure comes from the same reading, so it exists exactly when the failure
        // is at the destination and writes() holds for it.
        const std::optional<mv::DestinationFailure> atTarget = mv::DestinationFailure::of(*read);
        QCOMPARE(atTarget.has_value(), atDestination && read->writes());
        // RsyncItemFailure takes both the raw line and the reading. Its side is write exactly for
        // the lines read as destination failures.
        const std::optional<mv::RsyncItemFailure> item = mv::RsyncItemFailure::of(line, read);
        QVERIFY(item);
        QCOMPARE(item->side == mv::RsyncItemFailure::Side::write, atDestination);
        QCOMPARE(item->code, code);
    }

    // A failed run is summed up by the item that was not kept, in the program's words: the file a rename was
    // to put in place, never rsync's temporary or partial file; the item a deletion left; and never a time
    // or mode the destination refused to set, which fails no run. What stands where rsync could not make way
    // is said as rsync's lines tell it, and whether any run may remove it. An item rsync would not write
    // because a folder on its way became a link as it went (rsync goes through none there) is told so, as on
    // a server, where nothing is looked at, whatever rsync tried; and a folder for unfinished copies gone as
    // rsync started is told in words, not as rsync's usage error. Read from rsync's lines as the parser reads
    // a run's, into "/dst".
    void aFailureNamesWhatWasNotKept_data()
    {
        // The lines are fed in the order rsync printed them, then the exit code is set, and both
        // the summary text and the cause are compared.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<mv::FailureCause>("cause");
        // rsync ends a partial transfer with this line, and its code matches the exit code 23 the
        // rows set.
        const QString closing = "rsync error: some files/attrs were not transferred (see previous errors) "
                                "(code 23) at main.c(1338) [sender=3.2.7]";
        // This refused time on the destination root is placed before the real failure in several
        // rows. It must never become the summary.
        const QString folderTime
            = R"(rsync: [generator] failed to set times on "/dst/.": Operation not permitted (1))";
        using mv::FailureCause;
        // The rename's temporary source under .rsync-partial is passed over. The summary joins the
        // target "locked/f.txt" to "/dst" and gives rsync's reason in lower case.
        QTest::newRow("a file in another user's folder") << QStringList { "XFER locked/f.txt",
            R"(rsync: [receiver] rename "/dst/.rsync-partial/writer.8a45-1979/f.txt.SKZkY4" -> "locked/f.txt": Permission denied (13))",
            closing } << 23
                                                         << "Marrowvale could not write the file "
                                                            "“/dst/locked/f.txt”: permission denied. The log "
                                                            "has "
                                                            "the details."
                                                         << FailureCause::permissionDenied;
        // Without a role, and from a partial file, this rename is still named by its target.
        // "Operation not permitted" maps to the same cause as "Permission denied".
        QTest::newRow("another user's file in a sticky folder, from the partial file")
            << QStringList { folderTime,
                   R"(rsync: rename "/dst/.rsync-partial/ro.txt" -> "ro.txt": Operation not permitted (1))",
                   closing }
            << 23
            << "Marrowvale could not write the file “/dst/ro.txt”: operation not permitted. The log has "
               "the details."
            << FailureCause::permissionDenied;
        // The temporary file could not be made. The summary names "/dst/sub/a.txt", the item the
        // XFER line before it announced, not the temporary name, and a read-only file system gives
        // the readOnly cause.
        QTest::newRow("a temporary file not made") << QStringList { "XFER sub/a.txt",
            R"(rsync: [receiver] mkstemp "/dst/.rsync-partial/writer.8a45-1979/a.txt.Ab12Cd" failed: Read-only file system (30))",
            closing } << 23
                                                   << "Marrowvale could not write the file “/dst/sub/a.txt”: "
                                                      "read-only file system. The log has "
                                                      "the details."
                                                   << FailureCause::readOnly;
        // The deletion's relative name is joined to the destination root. The earlier refused time
        // does not take its place.
        QTest::newRow("a mirror's deletion refused, after the folder's time") << QStringList { folderTime,
            R"(rsync: [generator] delete_file: unlink(theirs.txt) failed: Operation not permitted (1))",
            closing } << 23
                                                                              << "Marrowvale could not "
                                                                                 "delete “/dst/theirs.txt”: "
                                                                                 "operation not permitted. "
                                                                                 "The log has the "
                                                                                 "details."
                                                                              << FailureCause::
                                                                                     permissionDenied;
        // With two failures the first is named and the rest are counted, giving "1 more". Because
        // it came from rmdir, the first is called a folder.
        QTest::newRow("3.1, a folder's deletion refused")
            << QStringList { R"(rsync: delete_file: rmdir(old) failed: Permission denied (13))",
                   R"(rsync: delete_file: unlink(gone.txt) failed: Permission denied (13))", closing }
            << 23
            << "Marrowvale could not delete the folder “/dst/old”: permission denied. The log names 1 more."
            << FailureCause::permissionDenied;
        // With exit code 12 and a lost connection, rsync's own line is the summary word for word.
        // The refused time is again passed over.
        QTest::newRow("a refused time and a lost connection")
            << QStringList { folderTime,
                   "rsync: connection unexpectedly closed (0 bytes received so far) [sender]" }
            << 12 << "rsync: connection unexpectedly closed (0 bytes received so far) [sender]"
            << FailureCause::connectionLost;
        // This "could not make way" line has no failed deletion before it, so it is read as a
        // folder left in the way. No line gives a reason, so the cause is unknown.
        QTest::newRow("a folder a run that does not delete leaves")
            << QStringList { "could not make way for new symlink: latest", closing } << 23
            << "The backup holds a folder at latest where the source now has a link. Incremental backups "
               "never "
               "delete, so it is copied once that folder is removed from the backup, or by a mirror run."
            << FailureCause::unknown;
        // A refused unlink of the same name comes first. The summary then says the item is a file
        // or a link that no run can replace, and takes its cause from that deletion's reason.
        QTest::newRow("an item no run may remove")
            << QStringList { R"(rsync: [generator] delete_file: unlink(latest) failed: Operation not permitted (1))",
                   "could not make way for new symlink: latest", closing }
            << 23
            << "The backup holds a file or a link at latest where the source now has a link, and no run of "
               "Marrowvale can replace it: it may not be deleted (operation not permitted)."
            << FailureCause::permissionDenied;
        // The refused deletion lies inside "docs", so the folder is named as what stands in the
        // way, and the inner item is quoted as the reason.
        QTest::newRow("a folder holding what no run may remove")
            << QStringList { R"(rsync: [generator] delete_file: unlink(docs/theirs.txt) failed: Operation not permitted (1))",
                   "could not make way for new regular file: docs", closing }
            << 23
            << "The backup holds a folder at docs where the source now has a file, and no run of Marrowvale "
               "can "
               "replace it: “docs/theirs.txt” inside it may not be deleted (operation not permitted)."
            << FailureCause::permissionDenied;
        // With a read-only file system the summary says only that the item could not be deleted.
        // It drops "no run can replace it", and the cause is readOnly.
        QTest::newRow("a file where the source has a folder, on a drive gone read only")
            << QStringList { R"(rsync: delete_file: unlink(photos) failed: Read-only file system (30))",
                   "could not make way for new directory: photos", closing }
            << 23
            << "The backup holds a file or a link at photos where the source now has a folder, and it could "
               "not be deleted (read-only file system)."
            << FailureCause::readOnly;
        // This is the shared ending of every backup summary for an item below a link at the
        // destination.
        const QString linked
            = "Marrowvale never writes through a link in a destination, and nothing was "
              "written through it. Remove the link or move it aside, then run the backup again.";
        // A closing line in the same words from another rsync build, used by the rows below it.
        const QString closing35 = "rsync error: some files/attrs were not transferred (see previous errors) "
                                  "(code 23) at main.c(1394) [sender=3.5.0]";
        // All four failures are "Too many levels of symbolic links". The first rename's target is
        // named, and the second rename, the third and the deletion make "3 more". The
        // default_perms_for_dir line is not counted.
        QTest::newRow("3.5, renames from the temporary folder and a deletion, below a link") << QStringList { "XFER d/f.txt",
            "XFER d/new.txt", "XFER d/sub/g.txt",
            R"(rsync: [receiver] rename "/proc/self/fd/7/f.txt.v8vSVm" -> "d/f.txt": Too many levels of symbolic links (40))",
            R"(rsync: [receiver] rename "/proc/self/fd/7/new.txt.m1dq0O" -> "d/new.txt": Too many levels of symbolic links (40))",
            "default_perms_for_dir: sys_acl_get_file(d/sub, ACL_TYPE_DEFAULT): No such file or directory, "
            "falling back on umask",
            R"(rsync: [receiver] rename "/proc/self/fd/7/g.txt.bcWStV" -> "d/sub/g.txt": Too many levels of symbolic links (40))",
            R"(rsync: [generator] delete_file: unlink(d/old.txt) failed: Too many levels of symbolic links (40))",
            closing35 } << 23
                                                                                             << "A folder on "
                                                                                                "the way to "
                                                                                                "“/dst/d/"
                                                                                                "f.txt” at "
                                                                                                "the "
                                                                                                "destination "
                                                                                                "is now a "
                                                                                                "link: "
                + linked + " The log names 3 more." << FailureCause::itemsNotCopied;
        // A failed stat and a failed mkdir below a link are counted, giving "1 more". The
        // "Skipping any contents" line is not counted.
        QTest::newRow("3.5, the generator's look and folders, below a link")
            << QStringList { R"(rsync: [generator] recv_generator: failed to stat "/dst/d/f.txt": Too many levels of symbolic links (40))",
                   R"(rsync: [generator] recv_generator: mkdir "/dst/d/aaa" failed: Too many levels of symbolic links (40))",
                   "*** Skipping any contents from this failed directory ***", closing35 }
            << 23
            << "A folder on the way to “/dst/d/f.txt” at the destination is now a link: " + linked
                + " The log names 1 more."
            << FailureCause::itemsNotCopied;
        // The refused time is not counted, so the summary names the mkdir alone and adds no count.
        QTest::newRow("3.5, a folder below a link, after a refused time") << QStringList { folderTime,
            R"(rsync: [generator] recv_generator: mkdir "/dst/d/sub" failed: Too many levels of symbolic links (40))",
            "*** Skipping any contents from this failed directory ***", closing35 }
                                                                          << 23
                                                                          << "A folder on the way to "
                                                                             "“/dst/d/sub” at the "
                                                                             "destination is now a link: "
                + linked << FailureCause::itemsNotCopied;
        // The temporary name ".f.txt.XXXXXX" beside its item is read back as "d/f.txt" for the
        // summary.
        QTest::newRow("3.5, a temporary file beside its item, below a link")
            << QStringList { R"(rsync: [receiver] mkstemp "/dst/d/.f.txt.XXXXXX" failed: Too many levels of symbolic links (40))",
                   closing35 }
            << 23 << "A folder on the way to “/dst/d/f.txt” at the destination is now a link: " + linked
            << FailureCause::itemsNotCopied;
        // Without roles, a mkstemp and a rename below a link still give the link summary. The
        // rename counts as "1 more".
        QTest::newRow("without the role, a temporary file and a rename below a link")
            << QStringList { R"(rsync: mkstemp "/dst/d/.f.txt.XXXXXX" failed: Too many levels of symbolic links (40))",
                   R"(rsync: rename "/dst/.rsync-partial/new.txt" -> "d/new.txt": Too many levels of symbolic links (40))",
                   closing }
            << 23
            << "A folder on the way to “/dst/d/f.txt” at the destination is now a link: " + linked
                + " The log names 1 more."
            << FailureCause::itemsNotCopied;
        // A deletion without a role below a link is joined to "/dst" and named like a written
        // item.
        QTest::newRow("without the role, a deletion below a link")
            << QStringList { R"(rsync: delete_file: unlink(d/old.txt) failed: Too many levels of symbolic links (40))",
                   closing }
            << 23 << "A folder on the way to “/dst/d/old.txt” at the destination is now a link: " + linked
            << FailureCause::itemsNotCopied;
        // A rename and two mkstemps under "/proc/self/fd/9" all fail with "No such file or
        // directory". They are summed up as the temporary folder being removed, not as three
        // missing items, and no count is added.
        QTest::newRow("3.5, the folder for unfinished copies removed as rsync wrote") << QStringList { "XFER "
                                                                                                       "c/"
                                                                                                       "a."
                                                                                                       "bin",
            "XFER d/f.txt", "XFER d/new.txt",
            R"(rsync: [receiver] rename "/proc/self/fd/9/a.bin.K0uS0i" -> "c/a.bin": No such file or directory (2))",
            R"(rsync: [receiver] mkstemp "/proc/self/fd/9/f.txt.XXXXXX" failed: No such file or directory (2))",
            R"(rsync: [receiver] mkstemp "/proc/self/fd/9/new.txt.XXXXXX" failed: No such file or directory (2))",
            closing35 } << 23
                                                                                      << "The folder for "
                                                                                         "unfinished copies "
                                                                                         "was removed as "
                                                                                         "rsync wrote, and "
                                                                                         "what rsync was "
                                                                                         "still to write "
                                                                                         "was not written. "
                                                                                         "Run the backup "
                                                                                         "again: it is made "
                                                                                         "anew."
                                                                                      << FailureCause::
                                                                                             itemsNotCopied;
        // A temp-dir named by a relative path is joined to "/dst" and quoted. It is told in words
        // instead of as rsync's usage error, with exit code 1 and an unknown cause.
        QTest::newRow("a temporary folder named, gone as rsync started")
            << QStringList { "The temp-dir does not exist: .rsync-partial/host.8a45-1979",
                   "rsync error: syntax or usage error (code 1) at main.c(1056) [Receiver=3.5.0]" }
            << 1
            << "The folder for unfinished copies “/dst/.rsync-partial/host.8a45-1979” was removed or "
               "replaced "
               "as rsync started, and rsync wrote nothing. Run the backup again: it is made anew."
            << FailureCause::unknown;
        // When the temp-dir was given as a "/proc/self/fd" path, the summary names no folder.
        QTest::newRow("a temporary folder handed by its descriptor, no folder as rsync started")
            << QStringList { "The temp-dir is not a directory: /proc/self/fd/3",
                   "rsync error: syntax or usage error (code 1) at main.c(1052) [Receiver=3.5.0]" }
            << 1
            << "The folder for unfinished copies was removed or replaced as rsync started, and rsync wrote "
               "nothing. Run the backup again: it is made anew."
            << FailureCause::unknown;
    }
    void aFailureNamesWhatWasNotKept()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, exitCode);
        QFETCH(QString, summary);
        QFETCH(mv::FailureCause, cause);
        // The parser is given the destination root, and the relative names in its findings are
        // joined to that root.
        mv::RsyncOutputParser parser("/dst");
        // Lines are consumed in order, because a refused deletion must come before the "could not
        // make way" line that it explains.
        for (const QString& line : lines)
            parser.consume(line);
        // The outcome is built by hand from just the exit code and the parser's findings, then
        // judged for a backup before failureOf words it.
        mv::RsyncOutcome outcome;
        outcome.exitCode = exitCode;
        outcome.findings = parser.findings();
        const mv::FailureStatement failure = mv::RsyncTransfer::failureOf(
            outcome, mv::RsyncVerdict::of(outcome, mv::RsyncVerdict::Purpose::backup));
        QCOMPARE(failure.text, summary);
        QCOMPARE(failure.cause, cause);
    }

    // A restore that met a link on its way into the folder it restores to says to restore again, not to run
    // a backup.
    void aRestoreThatMetALinkSaysToRestoreAgain()
    {
        // The restore target stands where a backup passes "/dst", so the named path is rooted
        // here.
        mv::RsyncOutputParser parser("/home/her/Restored");
        parser.consume(
            R"(rsync: [generator] recv_generator: mkdir "/home/her/Restored/d/sub" failed: Too many levels of symbolic links (40))");
        mv::RsyncOutcome outcome;
        outcome.exitCode = 23;
        outcome.findings = parser.findings();
        // The restore purpose and Copying::restore are passed, and {} is passed for the third
        // argument.
        const mv::FailureStatement failure = mv::RsyncTransfer::failureOf(outcome,
            mv::RsyncVerdict::of(outcome, mv::RsyncVerdict::Purpose::restore), {},
            mv::RsyncTransfer::Copying::restore);
        // Only the ending differs from the backup wording: it speaks of restoring and says to
        // restore again.
        QCOMPARE(failure.text,
            QStringLiteral(
                "A folder on the way to “/home/her/Restored/d/sub” at the destination is now a link: "
                "Marrowvale never restores through a link, and nothing was written through it. "
                "Remove the link or move it aside, then restore again."));
    }

    // These lines must not read as an item's failure. Two have no quoted path: the lost connection
    // and the write error. The closing line is a summary, and the last line has a path but lacks
    // the trailing reason and code.
    void otherLinesAreNoItemsFailure_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("connection")
            << "rsync: connection unexpectedly closed (0 bytes received so far) [sender]";
        QTest::newRow("closing line") << "rsync error: some files/attrs were not transferred (see previous "
                                         "errors) (code 23) at main.c(1394) [sender=3.5.0]";
        QTest::newRow("a write without a path") << "rsync: [sender] write error: Broken pipe (32)";
        QTest::newRow("no reason") << R"(rsync: [generator] failed to set times on "/srv/shared/.")";
    }
    void otherLinesAreNoItemsFailure()
    {
        QFETCH(QString, line);
        // has_value is compared to false so a failing row shows the value QCOMPARE found.
        QCOMPARE(RsyncFailureLine::read(line).has_value(), false);
    }
};

// The test runs without a GUI, and moc's output for the slots is included below.
QTEST_GUILESS_MAIN(tst_RsyncFailureLine)
#include "tst_RsyncFailureLine.moc"
