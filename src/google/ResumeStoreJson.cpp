#include "google/ResumeStoreJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace mv::ResumeStoreJson {

namespace {

// Exact integers only: a size written as 10.5 (or beyond what a double holds exactly) is refused.
std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Missing and null both mean no time; anything else must be a number.
bool optionalNumber(const QJsonObject& object, const QString& name, std::optional<double>& out)
{
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

// The shared members; `text` names the record's string member ("url" or "md5").
template <typename Record>
std::optional<Record> decodeRecord(const QJsonValue& value, const QString& text, QString Record::*field)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto size = integer(object.value(QStringLiteral("size")));
    const QJsonValue string = object.value(text);
    const QJsonValue updated = object.value(QStringLiteral("updated"));
    Record record;
    if (!size || !string.isString() || !updated.isDouble()
        || !optionalNumber(object, QStringLiteral("modified"), record.modified))
        return std::nullopt;
    record.size = *size;
    record.*field = string.toString();
    record.updated = updated.toDouble();
    return record;
}

template <typename Record>
std::optional<QHash<QString, Record>> decode(
    const QByteArray& bytes, const QString& text, QString Record::*field)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue files = document.object().value(QStringLiteral("files"));
    if (!files.isObject())
        return std::nullopt;
    QHash<QString, Record> table;
    const QJsonObject members = files.toObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
        auto record = decodeRecord<Record>(it.value(), text, field);
        if (!record)
            return std::nullopt;
        table.insert(it.key(), *record);
    }
    return table;
}

// A JSON string as QJsonDocument writes one: quotes, backslashes and control characters escaped (U+001F
// becomes "\u001f"), everything else as UTF-8.
void appendQuoted(QByteArray& out, const QString& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The shortest text that reads back as the same double; null for what JSON cannot hold, as QJsonDocument.
void appendNumber(QByteArray& out, double number)
{
    if (std::isfinite(number))
        out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    else
        out += "null";
}

// Written as text: a QJsonObject of 200,000 keys costs quadratic time to build, and one small document per
// record costs a dozen allocations each.
template <typename Record>
QByteArray encode(const QHash<QString, Record>& table, const char* text, QString Record::*field)
{
    QByteArray out = "{\"files\":{";
    bool first = true;
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendQuoted(out, it.key());
        out += ":{\"size\":";
        out += QByteArray::number(it->size);
        out += ",\"";
        out += text;
        out += "\":";
        appendQuoted(out, it.value().*field);
        out += ",\"updated\":";
        appendNumber(out, it->updated);
        if (it->modified) {
            out += ",\"modified\":";
            appendNumber(out, *it->modified);
        }
        out += '}';
    }
    return out + "}}";
}

} // namespace

QByteArray encodeSessions(const QHash<QString, GoogleResumeStore::SessionRecord>& sessions)
{
    return encode(sessions, "url", &GoogleResumeStore::SessionRecord::url);
}

QByteArray encodeRecords(const QHash<QString, GoogleResumeStore::FileRecord>& records)
{
    return encode(records, "md5", &GoogleResumeStore::FileRecord::md5);
}

std::optional<QHash<QString, GoogleResumeStore::SessionRecord>> decodeSessions(const QByteArray& bytes)
{
    return decode(bytes, QStringLiteral("url"), &GoogleResumeStore::SessionRecord::url);
}

std::optional<QHash<QString, GoogleResumeStore::FileRecord>> decodeRecords(const QByteArray& bytes)
{
    return decode(bytes, QStringLiteral("md5"), &GoogleResumeStore::FileRecord::md5);
}

} // namespace mv::ResumeStoreJson
