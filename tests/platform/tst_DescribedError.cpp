/*
 * Checks describeError, which turns any std::exception_ptr into one user-facing sentence. Each
 * data row holds a lambda that throws one of the program's error types, a standard exception or a
 * plain int, together with the exact expected text. The test function catches whatever the lambda
 * throws and describes it. It then rethrows the exception to check that, for DescribedError types,
 * what() matches description().
 */
#include "engine/rsync/RsyncRunError.h"
#include "engine/run/PreflightFailure.h"
#include "google/GoogleAuthError.h"
#include "google/GoogleDriveError.h"
#include "model/FileSystemError.h"
#include "model/PathValidationError.h"
#include "platform/DescribedError.h"

#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace mv;
using Thrower = std::function<void()>;
// Registers the std::function type so QTest can store it in a data column and QFETCH can read it
// back.
Q_DECLARE_METATYPE(Thrower)

class tst_DescribedError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void describesAnyCaughtError_data();
    void describesAnyCaughtError();
};

void tst_DescribedError::describesAnyCaughtError_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("expected");

    QTest::newRow("file system") << Thrower([] {
        throw FileSystemError::folderNotCreated(QStringLiteral("/b"), QStringLiteral("no"));
    }) << QStringLiteral("The folder “/b” could not be created: no.");
    // A path validation error is described by its first text alone; the second, its recovery
    // advice, is dropped.
    QTest::newRow("path validation, without its recovery") << Thrower([] {
        throw PathValidationError(QStringLiteral("Not a folder."), QStringLiteral("Choose another."));
    }) << QStringLiteral("Not a folder.");
    // A preflight failure drops its title and appends its recovery after its reason, joined by a
    // blank.
    QTest::newRow("preflight, with its recovery") << Thrower([] {
        throw PreflightFailure(
            QStringLiteral("Cannot run"), QStringLiteral("Disk full."), QStringLiteral("Free space."));
    }) << QStringLiteral("Disk full. Free space.");
    QTest::newRow("rsync launch") << Thrower([] {
        throw RsyncRunError::launchFailed(QStringLiteral("No memory."));
    }) << QStringLiteral("rsync could not start. No memory.");
    QTest::newRow("rsync not executable")
        << Thrower([] { throw RsyncRunError::notExecutable(QStringLiteral("/bin/rsync")); })
        << QStringLiteral("/bin/rsync is not executable.");
    QTest::newRow("drive") << Thrower([] {
        throw GoogleDriveError::api(404, QStringLiteral("File not found."));
    }) << QStringLiteral("Google Drive returned HTTP 404. File not found.");
    QTest::newRow("listing truncated")
        << Thrower([] { throw GoogleListingTruncatedError(); })
        << QStringLiteral("The Drive folder listing has more than 250,000 items "
                          "and cannot be indexed safely.");
    // For this kind the sentence comes from the kind alone; for the keyring kind the payload is
    // the whole text.
    QTest::newRow("sign-in") << Thrower([] { throw GoogleAuthError(GoogleAuthError::Kind::notConfigured); })
                             << QStringLiteral("Google sign-in is not configured. Import the OAuth client "
                                               "JSON in Settings.");
    QTest::newRow("keyring, whose payload is the text")
        << Thrower([] { throw GoogleAuthError(GoogleAuthError::Kind::keyring, QStringLiteral("Locked.")); })
        << QStringLiteral("Locked.");
    QTest::newRow("transport") << Thrower([] {
        throw GoogleTransportError(QStringLiteral("Connection refused."), true);
    }) << QStringLiteral("Connection refused.");
    QTest::newRow("decoding") << Thrower([] {
        throw GoogleDecodingError(QStringLiteral("files[0].id: a string is required"));
    }) << QStringLiteral("files[0].id: a string is required");
    // A plain std::exception contributes its what() text, which must come back with the curly
    // quotes intact, so it is read as UTF-8.
    QTest::newRow("standard exception") << Thrower([] { throw std::runtime_error("Out of “memory”."); })
                                        << QStringLiteral("Out of “memory”.");
    // Anything not derived from std::exception gets one fixed generic sentence.
    QTest::newRow("not an exception")
        << Thrower([] { throw 42; }) << QStringLiteral("An unknown error occurred.");
}

void tst_DescribedError::describesAnyCaughtError()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, expected);

    // The exception is kept as an exception_ptr so the same thrown error can be described and then
    // rethrown for the type check below.
    std::exception_ptr caught;
    try {
        thrower();
    } catch (...) {
        caught = std::current_exception();
    }
    QVERIFY(caught);
    QCOMPARE(describeError(caught), expected);

    // Logs and older callers read what(): it must say the same as the description.
    try {
        // Rethrowing lets the caught exception be matched by type again, so only DescribedError
        // types go through the what() comparison.
        std::rethrow_exception(caught);
    } catch (const DescribedError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), error.description());
    } catch (...) {
        // Not one of ours: its text was compared above.
    }
}

QTEST_GUILESS_MAIN(tst_DescribedError)
#include "tst_DescribedError.moc"
