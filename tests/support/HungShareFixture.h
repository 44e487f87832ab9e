#pragma once

#include "support/HangingShare.h"
#include "support/MainThreadStalls.h"

#include <QString>
#include <QTest>

#include <chrono>

namespace mv::test {

// A program that waits on the hung share on its main thread would wait for ever: the share answers again
// once the main thread has not turned for this long, and the stall measured is then at least as long.
inline constexpr std::chrono::milliseconds releaseAfter { 5'000 };
// The longest the main thread may go without turning while the share hangs: every window is drawn from it.
// A frame is about 16 ms; this leaves room for a sanitizer build on two busy cores, far below a hang.
inline constexpr std::chrono::milliseconds stallBound { 500 };
// Turns of the loop (a few milliseconds each) to watch after the share was asked, for what the program does
// once the call that asked it has returned.
inline constexpr int turnsWatched = 40;

// A share mounted at `mount`, showing `root`, and the stalls of the main thread while the test uses it.
struct HungShareFixture {
    HangingShare share;
    MainThreadStalls stalls { [this] { share.answer(); }, releaseAfter };

    HungShareFixture(const QString& root, const QString& mount)
        : share(root, mount)
    {
    }

    // Hangs the share and measures from now.
    void hang()
    {
        share.hang();
        stalls.restart();
    }
};

} // namespace mv::test

// Declares `fixture`, a hung share at `mount` showing `root`, or skips the calling test where nothing can be
// mounted (`canMount`: the test has no mount namespace of its own) or FUSE is missing.
#define MV_MOUNT_HUNG_SHARE(fixture, canMount, root, mount)                                                  \
    if (!(canMount))                                                                                         \
        QSKIP("mounting needs root");                                                                        \
    mv::test::HungShareFixture fixture(root, mount);                                                         \
    if (!fixture.share.isMounted())                                                                          \
    QSKIP("FUSE is not available here")
