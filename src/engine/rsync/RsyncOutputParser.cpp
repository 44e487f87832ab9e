#include "engine/rsync/RsyncOutputParser.h"

#include "engine/place/PartialFolder.h"
#include "engine/rsync/DestinationFailure.h"
#include "engine/rsync/RsyncEscape.h"
#include "engine/rsync/RsyncItemFailure.h"
#include "engine/rsync/RsyncProgressLine.h"
#include "model/Redactor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

namespace mv {

namespace {

// Figures too large for 64 bits are held at the limit; what is not a number counts as 0.
qint64 truncatedToInt64(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// Counts come from text a child printed, so sums and differences of them are held at the limits instead of
// overflowing.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 saturatingSubtract(qint64 a, qint64 b)
{
    qint64 difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A decimal number with digit-group commas, such as 1,234.5, read without copying the line; 0 when the
// text is not one (more than one point, or no digit at all).
double groupedNumber(QStringView text)
{
    char digits[64];
    qsizetype length = 0;
    for (const QChar c : text) {
        if (c == u',')
            continue;
        if ((!isAsciiDigit(c) && c != u'.') || length == qsizetype(sizeof digits))
            return 0;
        digits[length++] = char(c.unicode());
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits, digits + length, value, std::chars_format::fixed);
    return error == std::errc() && end == digits + length ? value : 0;
}

double numberOrZero(QStringView text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0;
}

std::optional<qint64> wholeNumber(QStringView text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The bytes a progress line says were sent, in whole bytes.
qint64 bytesOf(const RsyncProgressLine& line)
{
    return truncatedToInt64(groupedNumber(line.bytes) * RsyncOutputParser::multiplier(line.bytesUnit));
}

QString withoutCommas(QStringView text)
{
    QString result = text.toString();
    result.remove(u',');
    return result;
}

// The value text after a statistics key: trimmed, cut at the first blank, commas removed.
QString valueAfter(QStringView line, qsizetype keyLength)
{
    QStringView value = line.sliced(keyLength).trimmed();
    const qsizetype blank = value.indexOf(u' ');
    if (blank >= 0)
        value = value.first(blank);
    return withoutCommas(value);
}

// A figure such as 812, 1,234,567 or 1.23M: a decimal number with at most one point, optionally followed
// directly by one unit letter.
std::optional<qint64> figure(QStringView text)
{
    QString digits = withoutCommas(text);
    QString unit;
    if (!digits.isEmpty() && QStringLiteral("KMGTPkmgtp").contains(digits.back())) {
        unit = digits.back();
        digits.chop(1);
    }
    if (digits.isEmpty() || digits.count(u'.') > 1 || digits == u"."
        || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit() || c == u'.'; }))
        return std::nullopt;
    return truncatedToInt64(numberOrZero(digits) * RsyncOutputParser::multiplier(unit));
}

// Where `c` first is in `text` from `from` on, or -1. Each progress line is searched a few times for one
// character: a loop the compiler inlines costs less there than Qt's general string search, which
// QStringView::indexOf goes through.
qsizetype indexOf(QStringView text, char16_t c, qsizetype from = 0)
{
    if (from >= text.size())
        return -1;
    const QChar* const found = std::find(text.begin() + from, text.end(), QChar(c));
    return found == text.end() ? -1 : found - text.begin();
}

// Whether "warning:" is anywhere in the line. Every line is asked, and few hold a colon at all: the colons
// are found with a single-character search, and only the word before each is compared, from its last letter.
bool mentionsWarning(QStringView line)
{
    constexpr QStringView word = u"warning";
    for (qsizetype colon = indexOf(line, u':', word.size()); colon >= 0;
         colon = indexOf(line, u':', colon + 1)) {
        if (line[colon - 1] == word.back() && line.sliced(colon - word.size(), word.size()) == word)
            return true;
    }
    return false;
}

// Whether a trimmed line may be a progress line, judged without parsing it: those begin with the byte count.
// Warnings are never taken for one, whatever they begin with.
bool mayBeProgress(QStringView line)
{
    return !line.isEmpty() && (isAsciiDigit(line.front()) || line.front() == u'.' || line.front() == u',')
        && indexOf(line, u'%') >= 0 && !mentionsWarning(line);
}

// Whether a line that may be progress shows a rate ("B/s"), as a progress line rewritten in place does.
// Found from its slashes.
bool showsRate(QStringView line)
{
    for (qsizetype slash = indexOf(line, u'/', 1); slash >= 0 && slash + 1 < line.size();
         slash = indexOf(line, u'/', slash + 1)) {
        if (line[slash - 1] == u'B' && line[slash + 1] == u's')
            return true;
    }
    return false;
}

// "[sender] hiding file a.tmp because of pattern *.tmp": rsync's report of an item a filter rule left out.
// What follows the bracket is the action ("hiding", "protecting", ...).
bool isFilterReport(QStringView line)
{
    return line.startsWith(u'[') && line.contains(u"] ") && line.contains(u" because of pattern ");
}

// The item in a report that the sender hid it for sharing the partial folder's name, or none. The rule is
// the plan's own (PlanBuilder::partialFolderRule), or rsync's for its partial folder, which matches folders
// only; rsync calls anything but a folder a file.
std::optional<RsyncPartialNamed> partialNamedItem(QStringView line)
{
    static constexpr QStringView hidingFolder = u"[sender] hiding directory ";
    static constexpr QStringView hidingOther = u"[sender] hiding file ";
    static const QString because
        = QStringLiteral(" because of pattern ") + QLatin1String(PartialFolder::folderName);
    const bool folder = line.startsWith(hidingFolder);
    if (!folder && !line.startsWith(hidingOther))
        return std::nullopt;
    if (line.endsWith(u'/'))
        line.chop(1);
    if (!line.endsWith(because))
        return std::nullopt;
    const qsizetype start = folder ? hidingFolder.size() : hidingOther.size();
    return RsyncPartialNamed { RsyncEscape::decoded(line.sliced(start, line.size() - start - because.size())),
        folder };
}

bool isErrorLine(QStringView line)
{
    return line.startsWith(u"rsync:") || line.startsWith(u"rsync error:")
        || line.startsWith(u"filename overflows max-path len") || RsyncOutputParser::isSSHReason(line);
}

bool isWarningLine(QStringView line)
{
    return line.startsWith(u"WARNING:") || mentionsWarning(line);
}

// rsync checks the folder it was handed for its temporary files as it starts, and writes nothing when that is
// gone or no folder.
constexpr std::array<QStringView, 2> temporaryFolderGoneStarts { u"The temp-dir does not exist: ",
    u"The temp-dir is not a directory: " };

// rsync's lines that name an item it did not copy or delete, or tell why, besides its errors and warnings.
bool namesWhatWasNotDone(QStringView line)
{
    static constexpr std::array<QStringView, 5> starts { u"skipping non-regular file ",
        u"could not make way for new ", u"file has vanished: ", u"cannot delete non-empty directory: ",
        u"IO error encountered" };
    const auto startsLine = [&](QStringView start) { return line.startsWith(start); };
    return std::any_of(starts.begin(), starts.end(), startsLine)
        || std::any_of(temporaryFolderGoneStarts.begin(), temporaryFolderGoneStarts.end(), startsLine);
}

// The closing statistics block, "--stats"' lines and the two summary lines after it.
bool isStatistics(QStringView line)
{
    static constexpr std::array<QStringView, 7> starts { u"Number of ", u"Total ", u"Literal data:",
        u"Matched data:", u"File list ", u"sent ", u"total size is " };
    return std::any_of(
        starts.begin(), starts.end(), [&](QStringView start) { return line.startsWith(start); });
}

// The regular files of a count's breakdown, "Number of created files: 7 (reg: 3, dir: 3, link: 1)": 0 when
// the breakdown names none; none when the line has no breakdown.
std::optional<qint64> regularFilesOf(QStringView line)
{
    const qsizetype open = line.indexOf(u'(');
    if (open < 0)
        return std::nullopt;
    static constexpr QStringView regular = u"reg: ";
    const qsizetype at = line.indexOf(regular, open);
    if (at < 0)
        return 0;
    const QStringView value = line.sliced(at + regular.size());
    // Digits, and commas that group them ("1,234"); ", " ends the figure.
    qsizetype end = 0;
    while (end < value.size()
        && (isAsciiDigit(value[end])
            || (value[end] == u',' && end + 1 < value.size() && isAsciiDigit(value[end + 1]))))
        ++end;
    return wholeNumber(withoutCommas(value.first(end)));
}

// How many of the latest transferred names are kept to find the folder of a file rsync could not create, and
// the file whose write ended the run, which the sender may have named some thousand small files earlier.
constexpr qsizetype recentNameLimit = 4096;

bool endsWithName(QStringView path, QStringView name)
{
    return path == name || (path.endsWith(name) && path[path.size() - name.size() - 1] == u'/');
}

// rsync's closing line of a run whose failures it reported one by one before.
bool isClosingPartialLine(QStringView line)
{
    return line.startsWith(u"rsync error: some files/attrs were not transferred");
}

struct CountKey {
    QStringView key;
    qint64 RsyncStats::*field;
};

const std::array<CountKey, 4> countKeys { {
    { u"Number of regular files transferred:", &RsyncStats::filesTransferred },
    { u"Number of created files:", &RsyncStats::filesCreated },
    { u"Number of deleted files:", &RsyncStats::filesDeleted },
    { u"Number of files:", &RsyncStats::totalFiles },
} };

} // namespace

RsyncOutputParser::RsyncOutputParser(QString targetPath)
{
    if (!targetPath.isEmpty())
        m_targetPrefix = targetPath.endsWith(u'/') ? targetPath : targetPath + u'/';
}

double RsyncOutputParser::multiplier(QStringView unit)
{
    if (unit.size() != 1)
        return 1;
    switch (unit.front().unicode()) {
    case u'K':
    case u'k':
        return 1e3;
    case u'M':
    case u'm':
        return 1e6;
    case u'G':
    case u'g':
        return 1e9;
    case u'T':
    case u't':
        return 1e12;
    case u'P':
    case u'p':
        return 1e15;
    default:
        return 1;
    }
}

std::optional<double> RsyncOutputParser::seconds(QStringView text)
{
    std::array<double, 3> numbers {};
    qsizetype count = 0;
    for (const QStringView piece : text.tokenize(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (!ok)
            continue;
        if (count < qsizetype(numbers.size()))
            numbers[count] = value;
        ++count;
    }
    switch (count) {
    case 0:
        return std::nullopt;
    case 2:
        return numbers[0] * 60 + numbers[1];
    case 3:
        return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
    default:
        return numbers[0];
    }
}

std::optional<RsyncEvent> RsyncOutputParser::consume(const QString& line)
{
    return consume(QStringView(line));
}

std::optional<RsyncEvent> RsyncOutputParser::consume(QStringView rawLine)
{
    return consume(read(rawLine));
}

RsyncOutputParser::Line RsyncOutputParser::read(QStringView rawLine)
{
    Line line;
    line.trimmed = rawLine.trimmed();
    if (line.trimmed.isEmpty())
        return line;
    // Names keep their blanks at either end: only what comes before the line's marker is dropped.
    line.untrimmed = rawLine.sliced(line.trimmed.data() - rawLine.data());
    if (line.trimmed.front() == u'X' && line.trimmed.startsWith(u"XFER "))
        line.kind = Line::Kind::transferredName;
    else if (mayBeProgress(line.trimmed))
        line.kind = Line::Kind::progress;
    return line;
}

std::optional<RsyncEvent> RsyncOutputParser::consume(const Line& judged)
{
    const QStringView line = judged.trimmed;
    const QStringView untrimmed = judged.untrimmed;
    if (line.isEmpty())
        return std::nullopt;

    if (judged.kind == Line::Kind::transferredName) {
        QString name = RsyncEscape::decoded(untrimmed.sliced(5));
        noteTransferred(name);
        return RsyncEvent { .transferredName = std::move(name) };
    }
    if (judged.kind == Line::Kind::progress) {
        if (const std::optional<RsyncSample> parsed = sample(line))
            return progress(*parsed);
    }
    if (auto event = deletion(untrimmed))
        return event;
    if (auto event = statisticsCount(line))
        return event;
    if (auto event = statisticsFigure(line, u"Total transferred file size:", &RsyncStats::transferredBytes))
        return event;
    if (auto event = statisticsFigure(line, u"Total bytes sent:", &RsyncStats::bytesSent))
        return event;

    if (noteNotCopied(line))
        return std::nullopt;

    const bool isError = isErrorLine(line);
    if (!isError && !isWarningLine(line)) {
        noteTemporaryFolderGone(line);
        if (m_found.otherLines.size() < keptLineLimit && !line.trimmed().isEmpty())
            m_found.otherLines.append(Redactor::redact(line.toString()));
        return std::nullopt;
    }
    const QString message = Redactor::redact(line.toString());
    if (!isError) {
        if (m_found.warnings.size() < keptLineLimit)
            m_found.warnings.append(message);
        return RsyncEvent { .message = message };
    }
    // Read once: what the findings keep of it is read from here on, never the line again.
    const std::optional<RsyncFailureLine> read = RsyncFailureLine::read(line);
    std::optional<RsyncItemFailure> failure = RsyncItemFailure::of(line, read);
    noteError(line, read);
    if (m_found.errors.size() < keptLineLimit && !(failure && failure->refusedAttribute()))
        m_found.errors.append(message);
    if (failure)
        noteItemFailure(std::move(*failure));
    return RsyncEvent { .message = message, .isError = true };
}

RsyncOutputParser::LogPlace RsyncOutputParser::placeInLog(QStringView line)
{
    return placeInLog(read(line));
}

RsyncOutputParser::LogPlace RsyncOutputParser::placeInLog(const Line& judged)
{
    switch (judged.kind) {
    case Line::Kind::transferredName:
        return LogPlace::ordinary;
    case Line::Kind::progress:
        return showsRate(judged.trimmed) ? LogPlace::leftOut : LogPlace::ordinary;
    case Line::Kind::other:
        break;
    }
    const QStringView line = judged.trimmed;
    if (isFilterReport(line))
        return partialNamedItem(line) ? LogPlace::essential : LogPlace::leftOut;
    if (isErrorLine(line) || isWarningLine(line) || namesWhatWasNotDone(line) || isStatistics(line))
        return LogPlace::essential;
    return LogPlace::ordinary;
}

// Counted for the run's summary; the log keeps each line.
bool RsyncOutputParser::noteNotCopied(QStringView line)
{
    if (line.startsWith(u"skipping non-regular file ")) {
        ++m_found.skippedNonRegular;
        return true;
    }
    if (isFilterReport(line)) {
        if (std::optional<RsyncPartialNamed> item = partialNamedItem(line)) {
            ++m_found.partialNamedItemCount;
            if (m_found.partialNamedItems.size() < keptLineLimit)
                m_found.partialNamedItems.append(std::move(*item));
        }
        return true;
    }
    // The file rsync counted as transferred could not take its name: a folder of that name is there.
    if (line.startsWith(u"recv_files: ") && line.endsWith(u"\" is a directory")) {
        m_found.lostFiles = saturatingAdd(m_found.lostFiles, 1);
        return true;
    }
    static constexpr QStringView noWay = u"could not make way for new ";
    if (!line.startsWith(noWay))
        return false;
    const QStringView rest = line.sliced(noWay.size());
    const qsizetype colon = rest.indexOf(u": ");
    if (colon <= 0)
        return false;
    ++m_found.typeConflictCount;
    if (m_found.typeConflicts.size() < keptLineLimit)
        m_found.typeConflicts.append(
            typeConflict(RsyncEscape::decoded(rest.sliced(colon + 2)), rest.first(colon).toString()));
    return true;
}

// rsync says why it could not remove an item (or one inside a folder it was emptying) before it says it
// could not make way, by the same pipe; a folder it left whole for what is in it it names on the other.
RsyncTypeConflict RsyncOutputParser::typeConflict(QString path, QString kind) const
{
    RsyncTypeConflict conflict;
    conflict.path = std::move(path);
    conflict.kind = std::move(kind);
    const QString inside = conflict.path + u'/';
    const RsyncItemFailure* found = nullptr;
    for (const RsyncItemFailure& deletion : m_failedDeletions) {
        if (deletion.path == conflict.path) {
            found = &deletion;
            conflict.folderStands = deletion.operation == RsyncFailureLine::Operation::deleteFolder;
            break;
        }
        if (!found && deletion.path.startsWith(inside))
            found = &deletion;
    }
    if (found) {
        conflict.removalFailedAt = found->path;
        conflict.removalReason = found->reason;
        conflict.removalError = found->code;
    }
    return conflict;
}

void RsyncOutputParser::noteError(QStringView line, const std::optional<RsyncFailureLine>& read)
{
    if (isClosingPartialLine(line))
        return;
    const std::optional<DestinationFailure> failure = read ? DestinationFailure::of(*read) : std::nullopt;
    if (failure && failure->endsTheRun())
        noteStoppedWrite(failure->path);
    if (failure && failure->lostFile())
        m_found.lostFiles = saturatingAdd(m_found.lostFiles, 1);
    if (failure && failure->metALink())
        noteLinkOnTheWay(*failure);
    const std::optional<RsyncRefusal::Kind> refused = failure ? failure->refusal() : std::nullopt;
    const QString path = failure ? failure->path : QString();
    const bool inPartialFolder = failure && failure->operation == DestinationFailure::Operation::createFile
        && PartialFolder::holdsTemporary(path);
    if (!refused) {
        // A temporary file that cannot be made in the folder for unfinished copies, for a name the
        // destination takes: the folder went as rsync wrote.
        if (inPartialFolder && failure->error == ENOENT)
            m_found.temporaryFolderRemoved = true;
        m_found.otherErrorCount = saturatingAdd(m_found.otherErrorCount, 1);
        return;
    }
    QString relative = inPartialFolder                                 ? failure->itemName()
        : !m_targetPrefix.isEmpty() && path.startsWith(m_targetPrefix) ? path.sliced(m_targetPrefix.size())
                                                                       : path;
    if (!inPartialFolder && failure->operation == DestinationFailure::Operation::createFile)
        relative = relative.section(u'/', 0, -2, QString::SectionIncludeTrailingSep) + failure->itemName();
    noteRefusal({ std::move(relative), *refused }, inPartialFolder);
}

// rsync names a file it could not create beside its place by its temporary file there (the item's name with
// a dot before it and a suffix after), and a rename's new name and a deletion relative to the target: the
// item is told from the destination's top.
void RsyncOutputParser::noteLinkOnTheWay(const DestinationFailure& failure)
{
    m_found.linkOnTheWayCount = saturatingAdd(m_found.linkOnTheWayCount, 1);
    if (m_found.linkOnTheWay)
        return;
    QString path = failure.path;
    if (failure.operation == DestinationFailure::Operation::createFile
        && !PartialFolder::holdsTemporary(path)) {
        QString name = failure.itemName();
        if (name.startsWith(u'.'))
            name.remove(0, 1);
        path = path.section(u'/', 0, -2, QString::SectionIncludeTrailingSep) + name;
    }
    if (!path.startsWith(u'/'))
        path.prepend(m_targetPrefix);
    RsyncLinkOnTheWay link;
    link.path = std::move(path);
    m_found.linkOnTheWay = std::move(link);
}

// A folder named relative to the target is the target's.
void RsyncOutputParser::noteTemporaryFolderGone(QStringView line)
{
    for (const QStringView start : temporaryFolderGoneStarts) {
        if (!line.startsWith(start))
            continue;
        QString path = RsyncEscape::decoded(line.sliced(start.size()));
        if (!path.startsWith(u'/'))
            path.prepend(m_targetPrefix);
        m_found.temporaryFolderGone = std::move(path);
        return;
    }
}

// A time or mode the destination refused to set is a refusal (noteError), not an item that failed.
void RsyncOutputParser::noteItemFailure(RsyncItemFailure failure)
{
    if (failure.refusedAttribute())
        return;
    ++m_found.itemFailureCount;
    if (failure.countedButNotSent())
        ++m_found.unsentFiles;
    if (failure.operation == RsyncFailureLine::Operation::deleteItem
        || failure.operation == RsyncFailureLine::Operation::deleteFolder) {
        if (m_failedDeletions.size() == failedDeletionLimit)
            m_failedDeletions.removeFirst();
        m_failedDeletions.append(failure.redacted());
    }
    failure.path = itemPath(failure);
    if (!m_found.outOfSpace && failure.destinationFull())
        m_found.outOfSpace = failure.redacted();
    if (m_found.itemFailures.size() < keptLineLimit)
        m_found.itemFailures.append(failure.redacted());
}

// rsync names a rename's new name and a deletion relative to the target, and a file it could not create by
// its temporary file in the partial folder, whose own folder is that of the latest name it reported that
// ends in the file's: the summary names the item from the target's top, never rsync's temporary.
QString RsyncOutputParser::itemPath(const RsyncItemFailure& failure) const
{
    using Operation = RsyncFailureLine::Operation;
    if (failure.side != RsyncItemFailure::Side::write)
        return failure.path;
    if (failure.operation == Operation::createFile && PartialFolder::holdsTemporary(failure.path)) {
        const QString name = DestinationFailure { Operation::createFile, failure.path }.itemName();
        for (qsizetype back = 1; back <= m_recentNames.size(); ++back) {
            const QString& sent
                = m_recentNames[(m_nextRecent - back + m_recentNames.size()) % m_recentNames.size()].name;
            if (endsWithName(sent, name))
                return m_targetPrefix + sent;
        }
        return m_targetPrefix + name;
    }
    return failure.path.startsWith(u'/') ? failure.path : m_targetPrefix + failure.path;
}

// rsync's receiver ends the run at a write that fails: the files the sender named from that one on were
// not stored, whatever its count says. The error and the names come by two pipes, so the file's name may
// come after the error; it is looked for among the names to come then.
void RsyncOutputParser::noteStoppedWrite(const QString& path)
{
    if (m_found.stoppedWrite)
        return;
    RsyncStoppedWrite stopped;
    stopped.path = path;
    stopped.lostBefore = m_found.lostFiles;
    stopped.unsentBefore = m_found.unsentFiles;
    m_found.stoppedWrite = std::move(stopped);
    for (qsizetype back = 1; back <= m_recentNames.size(); ++back) {
        const SentName& sent
            = m_recentNames[(m_nextRecent - back + m_recentNames.size()) % m_recentNames.size()];
        if (placeStoppedWrite(sent))
            return;
    }
}

bool RsyncOutputParser::placeStoppedWrite(const SentName& sent)
{
    std::optional<RsyncStoppedWrite>& stopped = m_found.stoppedWrite;
    if (!stopped || stopped->name || sent.name.endsWith(u'/') || !endsWithName(stopped->path, sent.name))
        return false;
    stopped->name = sent.name;
    stopped->filesBefore = sent.filesBefore;
    stopped->bytesBefore = sent.bytesBefore;
    return true;
}

void RsyncOutputParser::noteRefusal(RsyncRefusal refusal, bool folderUnknown)
{
    m_found.refusalCount = saturatingAdd(m_found.refusalCount, 1);
    if (refusal.kind == RsyncRefusal::Kind::link)
        m_found.refusedLinkCount = saturatingAdd(m_found.refusedLinkCount, 1);
    else if (refusal.isAttribute())
        m_found.refusedAttributeCount = saturatingAdd(m_found.refusedAttributeCount, 1);
    QList<RsyncRefusal>& refusals = m_found.refusals;
    if (refusals.size() >= keptLineLimit)
        return;
    if (folderUnknown) {
        // The earliest name that ends in it and no kept refusal holds yet (rsync names items before it
        // writes them, in the same order, and a name refused once is refused wherever it comes); else one
        // still to come.
        const QString name = refusal.path;
        bool placed = false;
        for (qsizetype back = m_recentNames.size(); back >= 1 && !placed; --back) {
            const qsizetype at = (m_nextRecent - back + m_recentNames.size()) % m_recentNames.size();
            const QString& candidate = m_recentNames[at].name;
            if (endsWithName(candidate, name)
                && std::none_of(refusals.cbegin(), refusals.cend(),
                    [&](const RsyncRefusal& kept) { return kept.path == candidate; })) {
                refusal.path = candidate;
                placed = true;
            }
        }
        if (!placed)
            m_unplaced.append(refusals.size());
    }
    refusals.append(std::move(refusal));
}

void RsyncOutputParser::noteTransferred(const QString& name)
{
    for (qsizetype i = 0; i < m_unplaced.size(); ++i) {
        RsyncRefusal& refusal = m_found.refusals[m_unplaced[i]];
        if (endsWithName(name, refusal.path)) {
            refusal.path = name;
            m_unplaced.removeAt(i);
            break;
        }
    }
    SentName sent { name, m_finishedFiles, m_found.stats.transferredBytes };
    placeStoppedWrite(sent);
    if (m_recentNames.size() < recentNameLimit)
        m_recentNames.append(std::move(sent));
    else
        m_recentNames[m_nextRecent] = std::move(sent);
    m_nextRecent = (m_nextRecent + 1) % recentNameLimit;
}

QList<RsyncEvent> RsyncOutputParser::consumeLines(const QStringList& lines)
{
    const QList<QStringView> views(lines.cbegin(), lines.cend());
    QList<RsyncEvent> events;
    QList<LogPlace> places;
    consumeLines(views, events, places);
    return events;
}

void RsyncOutputParser::consumeLines(
    const QList<QStringView>& lines, QList<RsyncEvent>& events, QList<LogPlace>& places)
{
    m_batch.clear();
    places.clear();
    for (const QStringView line : lines) {
        m_batch.append(read(line));
        places.append(placeInLog(m_batch.constLast()));
    }
    const QList<Line>& batch = m_batch;
    // The last line that parses as progress; the ones before it are replaced by it and need no parsing,
    // but for the last before each name: it says what the sender had finished when it named the file.
    qsizetype lastProgress = -1;
    std::optional<RsyncSample> lastSample;
    for (qsizetype i = batch.size() - 1; i >= 0 && !lastSample; --i) {
        if (batch[i].kind == Line::Kind::progress && (lastSample = sample(batch[i].trimmed)))
            lastProgress = i;
    }
    qsizetype passedProgress = -1;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        if (i == lastProgress) {
            events.append(progress(*lastSample));
            continue;
        }
        if (i < lastProgress && batch[i].kind == Line::Kind::progress) {
            passedProgress = i;
            continue;
        }
        if (batch[i].kind == Line::Kind::transferredName && passedProgress >= 0) {
            // Read for what the sender had finished only: the rest of it is never shown.
            if (const std::optional<RsyncProgressLine> passed
                = RsyncProgressLine::read(batch[passedProgress].trimmed))
                noteFinished(bytesOf(*passed), wholeNumber(passed->transferIndex));
            passedProgress = -1;
        }
        if (std::optional<RsyncEvent> event = consume(batch[i]))
            events.append(std::move(*event));
    }
}

bool RsyncOutputParser::isSSHReason(QStringView line)
{
    static constexpr std::array<QStringView, 6> starts { u"ssh:", u"Timeout, server ",
        u"Connection closed by ", u"Connection reset by ", u"Connection to ",
        u"kex_exchange_identification:" };
    return std::any_of(
        starts.begin(), starts.end(), [&](QStringView start) { return line.startsWith(start); });
}

std::optional<RsyncSample> RsyncOutputParser::sample(QStringView line)
{
    const std::optional<RsyncProgressLine> read = RsyncProgressLine::read(line);
    if (!read)
        return std::nullopt;
    RsyncSample sample;
    sample.bytesTransferred = bytesOf(*read);
    const double percent = numberOrZero(read->percent);
    sample.percent = percent <= 0 ? 0 : std::min(percent, 100.0) / 100;
    sample.bytesPerSecond = numberOrZero(read->rate) * multiplier(read->rateUnit);
    sample.etaSeconds = seconds(read->timeLeft);
    sample.transferIndex = wholeNumber(read->transferIndex);
    sample.remaining = wholeNumber(read->remaining);
    sample.total = wholeNumber(read->total);
    return sample;
}

RsyncEvent RsyncOutputParser::progress(const RsyncSample& sample)
{
    noteFinished(sample.bytesTransferred, sample.transferIndex);
    return RsyncEvent { .sample = sample };
}

void RsyncOutputParser::noteFinished(qint64 bytes, std::optional<qint64> files)
{
    m_found.stats.transferredBytes = bytes;
    if (files)
        m_finishedFiles = *files;
    // A run that ends without its statistics block (a lost connection, a kill) still counts the files its
    // progress said were done; the block, when it comes, counts them afresh.
    if (files && !m_found.sawStatistics)
        m_found.stats.filesTransferred = *files;
}

std::optional<RsyncEvent> RsyncOutputParser::deletion(QStringView untrimmed)
{
    // Both markers are 9 characters long: "*deleting" (itemized, padded to its column) and "deleting "
    // (plain, followed by the name itself).
    const bool itemized = untrimmed.startsWith(u"*deleting");
    if (!itemized && !untrimmed.startsWith(u"deleting "))
        return std::nullopt;
    QStringView name = untrimmed.sliced(9);
    if (name.trimmed().isEmpty())
        return std::nullopt;
    if (itemized)
        name = name.sliced(name.indexOf(name.trimmed().front()));
    RsyncStats& stats = m_found.stats;
    stats.filesDeleted = saturatingAdd(stats.filesDeleted, 1);
    return RsyncEvent { .deletion = RsyncEscape::decoded(name), .stats = stats };
}

std::optional<RsyncEvent> RsyncOutputParser::statisticsCount(QStringView line)
{
    for (const CountKey& key : countKeys) {
        if (!line.startsWith(key.key))
            continue;
        std::optional<qint64> value = wholeNumber(valueAfter(line, key.key.size()));
        if (!value)
            continue;
        // Folders and links are created too: only the regular files created tell the updated ones apart.
        if (key.field == &RsyncStats::filesCreated && *value != 0)
            value = regularFilesOf(line).value_or(*value);
        RsyncStats& stats = m_found.stats;
        if (!m_found.sawStatistics)
            stats.filesTransferred = 0;
        stats.*key.field = *value;
        m_found.sawStatistics = true;
        stats.filesUpdated
            = std::max<qint64>(0, saturatingSubtract(stats.filesTransferred, stats.filesCreated));
        return statisticsEvent();
    }
    return std::nullopt;
}

std::optional<RsyncEvent> RsyncOutputParser::statisticsFigure(
    QStringView line, QStringView key, qint64 RsyncStats::*field)
{
    if (!line.startsWith(key))
        return std::nullopt;
    const std::optional<qint64> value = figure(valueAfter(line, key.size()));
    if (!value)
        return std::nullopt;
    m_found.stats.*field = *value;
    return statisticsEvent();
}

RsyncEvent RsyncOutputParser::statisticsEvent() const
{
    return RsyncEvent { .stats = m_found.stats };
}

} // namespace mv
