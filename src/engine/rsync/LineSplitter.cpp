#include "engine/rsync/LineSplitter.h"

#include <cstring>

namespace mv {

namespace {

// The first line feed or carriage return in [from, end), else `end`. A first run prints some 10 MB of
// output, and two byte searches (the second bounded by the first) are far cheaper than a test of each byte.
const char* nextSeparator(const char* from, const char* end)
{
    const auto* feed = static_cast<const char*>(std::memchr(from, '\n', end - from));
    const char* limit = feed ? feed : end;
    const auto* carriageReturn = static_cast<const char*>(std::memchr(from, '\r', limit - from));
    return carriageReturn ? carriageReturn : limit;
}

bool isAscii(QByteArrayView bytes)
{
    unsigned char seen = 0;
    for (const char byte : bytes)
        seen |= static_cast<unsigned char>(byte);
    return seen < 0x80;
}

QChar* widened(QByteArrayView ascii, QChar* out)
{
    for (const char byte : ascii)
        *out++ = QChar(static_cast<char16_t>(byte));
    return out;
}

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where to cut a line longer than the limit: at the limit, moved back before UTF-8 continuation bytes so
// that a character is not split between two lines.
qsizetype cutPoint(QByteArrayView bytes)
{
    qsizetype cut = LineSplitter::maxLineBytes;
    for (int back = 0; back < 3 && isContinuationByte(bytes[cut]); ++back)
        --cut;
    return cut;
}

} // namespace

QStringList LineSplitter::append(QByteArrayView chunk)
{
    Lines lines;
    append(chunk, lines);
    QStringList strings;
    strings.reserve(lines.views.size());
    for (QStringView line : std::as_const(lines.views))
        strings.append(line.toString());
    return strings;
}

void LineSplitter::append(QByteArrayView chunk, Lines& lines)
{
    lines.views.clear();
    // UTF-8 never takes fewer code units in UTF-16 than in bytes: sized once, the text is not moved while
    // views into it are taken.
    lines.text.resize(m_buffer.size() + chunk.size());
    QChar* out = lines.text.data();
    const char* const end = chunk.data() + chunk.size();
    const char* start = chunk.data();
    for (const char* separator; (separator = nextSeparator(start, end)) != end; start = separator + 1) {
        if (m_buffer.isEmpty()) {
            out = addLine(QByteArrayView(start, separator), lines, out);
        } else {
            m_buffer.append(QByteArrayView(start, separator));
            out = addLine(m_buffer, lines, out);
            m_buffer.clear();
        }
    }
    m_buffer.append(QByteArrayView(start, end));
    // An unfinished line gives out its full pieces now, so the buffer stays bounded.
    while (m_buffer.size() > maxLineBytes) {
        const qsizetype cut = cutPoint(m_buffer);
        out = decode(QByteArrayView(m_buffer).first(cut), lines, out);
        m_buffer.remove(0, cut);
    }
    lines.text.truncate(out - lines.text.constData());
}

std::optional<QString> LineSplitter::flush()
{
    Lines lines;
    if (!flush(lines))
        return std::nullopt;
    return lines.text;
}

bool LineSplitter::flush(Lines& lines)
{
    lines.views.clear();
    lines.text.resize(m_buffer.size());
    QChar* out = lines.text.data();
    if (!m_buffer.isEmpty())
        out = decode(m_buffer, lines, out);
    lines.text.truncate(out - lines.text.constData());
    m_buffer.clear();
    return !lines.views.isEmpty();
}

// Adds `line` (without its separator) in pieces of at most maxLineBytes; an empty line is dropped.
QChar* LineSplitter::addLine(QByteArrayView line, Lines& lines, QChar* out)
{
    while (line.size() > maxLineBytes) {
        const qsizetype cut = cutPoint(line);
        out = decode(line.first(cut), lines, out);
        line = line.sliced(cut);
    }
    if (!line.isEmpty())
        out = decode(line, lines, out);
    return out;
}

QChar* LineSplitter::decode(QByteArrayView bytes, Lines& lines, QChar* out)
{
    // Nearly all of rsync's lines are ASCII: widened directly, they skip the decoder's byte-by-byte work.
    QChar* const end = isAscii(bytes) ? widened(bytes, out) : m_decoder.appendToBuffer(out, bytes);
    lines.views.append(QStringView(out, end));
    return end;
}

} // namespace mv
