#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace mv {

// Cuts the raw chunks read from one pipe into lines at every carriage return or line feed, so that a
// progress line rewritten in place arrives as a series of lines. Empty lines are dropped; bytes that are not
// UTF-8 become U+FFFD. Output without any line ending is cut into lines of at most maxLineBytes, so a broken
// child cannot make the buffer grow without limit. One splitter per pipe; not shared between threads.
class LineSplitter {
public:
    static constexpr qsizetype maxLineBytes = 1024 * 1024;

    // Lines decoded together into one string. A first run prints a line per file: a reader that keeps and
    // reuses one block makes no string of its own for each.
    struct Lines {
        QString text; // the lines' characters, one after the other
        QList<QStringView> views; // each line, in order; valid until the block is filled again
    };

    // The lines that `chunk` completed, in order; the unfinished rest stays buffered.
    QStringList append(QByteArrayView chunk);
    // The same, in place of what `lines` held.
    void append(QByteArrayView chunk, Lines& lines);

    // The unfinished rest as one line, if any; the buffer is empty afterwards.
    std::optional<QString> flush();
    // The same as the one line of `lines`; false, with `lines` empty, when there is none.
    bool flush(Lines& lines);

private:
    QChar* addLine(QByteArrayView line, Lines& lines, QChar* out);
    QChar* decode(QByteArrayView bytes, Lines& lines, QChar* out);

    QByteArray m_buffer;
    // Each call stands alone, as QString::fromUtf8 does: a sequence cut at a line's end is U+FFFD.
    QStringDecoder m_decoder { QStringDecoder::Utf8, QStringDecoder::Flag::Stateless };
};

} // namespace mv
