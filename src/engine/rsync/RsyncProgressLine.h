#pragma once

#include <QStringView>

#include <optional>

namespace mv {

// The pieces of rsync's whole-transfer progress line ("--info=progress2"), as views into the line:
// "   1.23M  45%  10.50MB/s  0:01:02 (xfr#3, to-chk=10/20)". The bracket is missing from the lines rsync
// rewrites in place between two files; its pieces are then empty. While rsync still lists the source's
// folders it says "ir-chk" in place of "to-chk", and counts only the files of the folders listed so far:
// those two counts are then left empty too.
struct RsyncProgressLine {
    QStringView bytes; // digits, points and digit-group commas
    QStringView bytesUnit; // one letter of K, M, G, T, P in either case, or empty
    QStringView percent; // one to three digits
    QStringView rate; // digits and points
    QStringView rateUnit; // as bytesUnit
    QStringView timeLeft; // "1:02" or "0:01:02"
    QStringView transferIndex; // the digits after "xfr#"
    QStringView remaining; // the digits after "to-chk=", with their minus sign
    QStringView total; // the digits after the slash

    // The pieces at the start of `line`, after any blanks; none when it does not begin as a progress line
    // does. Whatever follows them is not read. A first run prints one such line per file, and all but a few
    // are read for what the sender had finished: a scan of the line costs far less than a regular
    // expression.
    static std::optional<RsyncProgressLine> read(QStringView line);
};

} // namespace mv
