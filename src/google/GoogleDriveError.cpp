/*
 * Builds the user-facing Drive failures. answered() reads Google's error envelope into a message
 * and a reason code, falling back to the raw body on one line and masking an echoed token. The
 * constructor caches description() as UTF-8 so what() can return a pointer that lives as long as
 * the error.
 */
#include "google/GoogleDriveError.h"

#include "google/DriveJson.h"
#include "google/GoogleAuthError.h"
#include "google/HttpExchange.h"

namespace mv {

// m_what is declared last, so kind, status, message and reason are already set when description()
// reads them here.
GoogleDriveError::GoogleDriveError(Kind kind, int status, QString message, QString reason)
    : m_kind(kind)
    , m_status(status)
    , m_message(std::move(message))
    , m_reason(std::move(reason))
    , m_what(description().toUtf8())
{
}

GoogleDriveError GoogleDriveError::answered(int status, const QByteArray& body, const QString& secret)
{
    QString message;
    QString reason;
    // A body that is not JSON, or an envelope without a text message, throws GoogleDecodingError.
    // The handler discards any partial message so the raw body is used instead.
    try {
        const std::optional<QJsonObject> error
            = DriveJson::optionalObject(DriveJson::document(body), QStringLiteral("error"));
        if (error) {
            message = oneLine(DriveJson::requiredText(*error, QStringLiteral("message")).toUtf8());
            // Google lists one entry per cause; the first is the one its message tells.
            const QJsonArray causes = error->value(QStringLiteral("errors")).toArray();
            // The reason is taken only when the first cause is an object; otherwise it stays empty
            // and storageFull() is false.
            if (!causes.isEmpty() && causes.first().isObject())
                reason = DriveJson::optionalText(causes.first().toObject(), QStringLiteral("reason"))
                             .value_or(QString());
        }
    } catch (const GoogleDecodingError&) {
        message.clear();
    }
    if (message.isEmpty())
        message = oneLine(body);
    // Masking runs only when a secret was given.
    if (!secret.isEmpty())
        message.replace(secret, QStringLiteral("[token]"));
    return api(status, std::move(message), std::move(reason));
}

bool GoogleDriveError::storageFull() const
{
    // "quotaExceeded" is the older name Drive gives the same refusal.
    return m_kind == Kind::api
        && (m_reason == QLatin1String("storageQuotaExceeded") || m_reason == QLatin1String("quotaExceeded"));
}

QString GoogleDriveError::description() const
{
    switch (m_kind) {
    case Kind::auth:
        return QStringLiteral("Google Drive authorization failed. ") + m_message;
    case Kind::api:
        // Without a status the message alone says what happened; "HTTP 0" would blame Drive for nothing.
        if (m_status > 0)
            return QStringLiteral("Google Drive returned HTTP %1. ").arg(m_status) + m_message;
        if (m_message.isEmpty())
            return QStringLiteral("Google Drive returned an unreadable response.");
        return m_message;
    case Kind::invalidResponse:
        return QStringLiteral("Google Drive returned an unreadable response.");
    case Kind::cancelled:
        return QStringLiteral("The Google Drive transfer was cancelled.");
    case Kind::sessionExpired:
        return QStringLiteral("The saved Google Drive upload session expired.");
    }
    return {};
}

QString GoogleListingTruncatedError::description() const
{
    return QStringLiteral(
        "The Drive folder listing has more than 250,000 items and cannot be indexed safely.");
}

// A string literal has static storage, so the pointer stays valid after the error is gone.
const char* GoogleListingTruncatedError::what() const noexcept
{
    return "The Drive folder listing has more than 250,000 items and cannot be indexed safely.";
}

} // namespace mv
