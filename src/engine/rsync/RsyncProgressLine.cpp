#include "engine/rsync/RsyncProgressLine.h"

namespace mv {

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isDigitOrPoint(char16_t c)
{
    return isDigit(c) || c == u'.';
}

bool isGroupedFigure(char16_t c)
{
    return isDigitOrPoint(c) || c == u',';
}

bool isUnit(char16_t c)
{
    switch (c) {
    case u'K':
    case u'k':
    case u'M':
    case u'm':
    case u'G':
    case u'g':
    case u'T':
    case u't':
    case u'P':
    case u'p':
        return true;
    default:
        return false;
    }
}

// A reading position in a line, moved on by what it takes.
class Cursor {
public:
    explicit Cursor(QStringView text)
        : m_text(text)
    {
    }

    // The characters from here on that pass `test`, taken; empty when the next one does not.
    QStringView run(bool (*test)(char16_t))
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && test(m_text[m_at].unicode()))
            ++m_at;
        return m_text.sliced(start, m_at - start);
    }
    // The next `count` characters, taken, if each passes `test`; else empty, and nothing is taken.
    QStringView exactly(qsizetype count, bool (*test)(char16_t))
    {
        if (m_text.size() - m_at < count)
            return {};
        for (qsizetype i = 0; i < count; ++i) {
            if (!test(m_text[m_at + i].unicode()))
                return {};
        }
        m_at += count;
        return m_text.sliced(m_at - count, count);
    }
    // Whether `expected` comes next; it is taken if so.
    bool take(QStringView expected)
    {
        if (m_text.size() - m_at < expected.size())
            return false;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (m_text[m_at + i] != expected[i])
                return false;
        }
        m_at += expected.size();
        return true;
    }
    // How many blanks came next; they are taken.
    qsizetype blanks() { return run(isBlank).size(); }

    qsizetype at() const { return m_at; }
    void moveTo(qsizetype at) { m_at = at; }
    QStringView since(qsizetype start) const { return m_text.sliced(start, m_at - start); }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

// The bytes figure's unit letters and the blanks after them: "1.23M ", "1,024 ", "5 kB ", "7B ". Whether
// there were blanks after the figure or its letters.
bool readBytesUnit(Cursor& cursor, RsyncProgressLine& line)
{
    const qsizetype blanksBefore = cursor.blanks();
    line.bytesUnit = cursor.exactly(1, isUnit);
    const bool byteLetter = cursor.take(u"B");
    const qsizetype blanksAfter = cursor.blanks();
    return line.bytesUnit.isEmpty() && !byteLetter ? blanksBefore > 0 : blanksAfter > 0;
}

// "1:02" or "0:01:02".
bool readTimeLeft(Cursor& cursor, RsyncProgressLine& line)
{
    const qsizetype start = cursor.at();
    if (cursor.run(isDigit).isEmpty() || !cursor.take(u":") || cursor.exactly(2, isDigit).isEmpty())
        return false;
    const qsizetype minutesEnd = cursor.at();
    if (!cursor.take(u":") || cursor.exactly(2, isDigit).isEmpty())
        cursor.moveTo(minutesEnd);
    line.timeLeft = cursor.since(start);
    return true;
}

// " (xfr#3, to-chk=10/20)", or " (xfr#3, ir-chk=10/20)" while rsync still lists folders; `line` keeps none
// of it unless it is whole, and no files to check until the list is.
void readCounts(Cursor& cursor, RsyncProgressLine& line)
{
    cursor.blanks();
    if (!cursor.take(u"(xfr#"))
        return;
    const QStringView transferIndex = cursor.run(isDigit);
    if (transferIndex.isEmpty() || !cursor.take(u","))
        return;
    cursor.blanks();
    const bool listed = cursor.take(u"to-chk=");
    if (!listed && !cursor.take(u"ir-chk="))
        return;
    const qsizetype remainingStart = cursor.at();
    cursor.take(u"-");
    if (cursor.run(isDigit).isEmpty())
        return;
    const QStringView remaining = cursor.since(remainingStart);
    if (!cursor.take(u"/"))
        return;
    const QStringView total = cursor.run(isDigit);
    if (total.isEmpty() || !cursor.take(u")"))
        return;
    line.transferIndex = transferIndex;
    if (listed) {
        line.remaining = remaining;
        line.total = total;
    }
}

} // namespace

std::optional<RsyncProgressLine> RsyncProgressLine::read(QStringView text)
{
    Cursor cursor(text);
    RsyncProgressLine line;
    cursor.blanks();
    line.bytes = cursor.run(isGroupedFigure);
    if (line.bytes.isEmpty() || !readBytesUnit(cursor, line))
        return std::nullopt;
    line.percent = cursor.run(isDigit);
    if (line.percent.isEmpty() || line.percent.size() > 3 || !cursor.take(u"%") || cursor.blanks() == 0)
        return std::nullopt;
    line.rate = cursor.run(isDigitOrPoint);
    if (line.rate.isEmpty())
        return std::nullopt;
    cursor.blanks();
    line.rateUnit = cursor.exactly(1, isUnit);
    if (!cursor.take(u"B/s") || cursor.blanks() == 0 || !readTimeLeft(cursor, line))
        return std::nullopt;
    readCounts(cursor, line);
    return line;
}

} // namespace mv
