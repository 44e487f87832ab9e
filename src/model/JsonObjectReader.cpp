/*
 * Converts QJsonValues into typed values, each overload checking the value's JSON form and
 * throwing JsonReadError through failJson on a mismatch. The error carries the dotted path of
 * where the value sat. JsonPlace spells that path out only when a message is built. A nested
 * object's reader carries its full path, so errors deeper in the document name it.
 */
#include "model/JsonObjectReader.h"

#include "model/IsoDate.h"
#include "model/UuidText.h"

namespace mv::detail {

JsonObjectReader::JsonObjectReader(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path))
{
}

QString JsonPlace::toString() const
{
    // A null key means the place is a path by itself, such as an array element "jobs[0]".
    if (m_key.isNull())
        return *m_path;
    // A top-level key gets no leading dot: path "" with key "jobs" gives "jobs", path "jobs[0]"
    // with key "port" gives "jobs[0].port".
    return m_path->isEmpty() ? QString(m_key) : *m_path + QLatin1Char('.') + m_key;
}

QString JsonObjectReader::pathOf(QLatin1StringView key) const
{
    return JsonPlace(m_path, key).toString();
}

void failJson(const JsonPlace& place, const QString& expectation)
{
    throw JsonReadError { place.toString() + QStringLiteral(": ") + expectation };
}

QString readJson(const QJsonValue& value, const JsonPlace& place, std::type_identity<QString>)
{
    if (!value.isString())
        failJson(place, QStringLiteral("expected text"));
    return value.toString();
}

bool readJson(const QJsonValue& value, const JsonPlace& place, std::type_identity<bool>)
{
    if (!value.isBool())
        failJson(place, QStringLiteral("expected true or false"));
    return value.toBool();
}

qint64 readJson(const QJsonValue& value, const JsonPlace& place, std::type_identity<qint64>)
{
    // The parser keeps every whole number that fits 64 bits as an integer; anything else here is a fraction
    // or out of range.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        failJson(place, QStringLiteral("expected a whole number"));
    return value.toInteger();
}

QUuid readJson(const QJsonValue& value, const JsonPlace& place, std::type_identity<QUuid>)
{
    // A non-string value skips parsing and fails with the same message as unparseable text.
    const std::optional<QUuid> id = value.isString() ? readUuid(value.toString().toUtf8()) : std::nullopt;
    if (!id)
        failJson(place, QStringLiteral("expected a UUID"));
    return *id;
}

QDateTime readJson(const QJsonValue& value, const JsonPlace& place, std::type_identity<QDateTime>)
{
    const std::optional<QDateTime> date = value.isString() ? parseIsoDate(value.toString()) : std::nullopt;
    if (!date)
        failJson(place, QStringLiteral("expected an ISO 8601 date such as 2026-12-09T08:21:00Z"));
    return *date;
}

QByteArray readJson(const QJsonValue& value, const JsonPlace& place, std::type_identity<QByteArray>)
{
    // Decoding runs before the string check, so the check below still has to reject non-strings.
    // The abort flag makes a stray character fail rather than be skipped.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        value.toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!value.isString() || !decoded)
        failJson(place, QStringLiteral("expected Base64 data"));
    return decoded.decoded;
}

JsonObjectReader readJson(
    const QJsonValue& value, const JsonPlace& place, std::type_identity<JsonObjectReader>)
{
    if (!value.isObject())
        failJson(place, QStringLiteral("expected an object"));
    // The nested reader takes this place's full path, so its own keys are reported below it.
    return JsonObjectReader(value.toObject(), place.toString());
}

} // namespace mv::detail
