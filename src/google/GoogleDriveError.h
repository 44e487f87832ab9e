#pragma once

#include "platform/DescribedError.h"

#include <QByteArray>
#include <QString>

namespace mv {

// Every failure the Drive API reports (and a few the uploads find themselves), with the sentence shown to
// the user. Transport, token and decoding failures travel as their own errors.
class GoogleDriveError : public DescribedError {
public:
    enum class Kind { auth, api, invalidResponse, cancelled, sessionExpired };

    static GoogleDriveError auth(QString message)
    {
        return GoogleDriveError(Kind::auth, 0, std::move(message));
    }
    static GoogleDriveError api(int status, QString message, QString reason = {})
    {
        return GoogleDriveError(Kind::api, status, std::move(message), std::move(reason));
    }
    // The failure a failed answer of the API tells: its error envelope's message and Google's reason code
    // ("error": {"message": …, "errors": [{"reason": "storageQuotaExceeded", …}]}), else the body as text,
    // on one line, with `secret` (a token a server may echo) masked.
    static GoogleDriveError answered(int status, const QByteArray& body, const QString& secret = {});
    static GoogleDriveError invalidResponse() { return GoogleDriveError(Kind::invalidResponse); }
    static GoogleDriveError cancelled() { return GoogleDriveError(Kind::cancelled); }
    static GoogleDriveError sessionExpired() { return GoogleDriveError(Kind::sessionExpired); }

    Kind kind() const { return m_kind; }
    // The HTTP status of `api`: 0 or -1 for a failure without one (no usable answer, no Drive folder).
    int status() const { return m_status; }
    const QString& message() const { return m_message; } // the API's message of `auth` and `api`
    // Google's code for why the API refused, such as "storageQuotaExceeded"; empty when it gave none.
    const QString& reason() const { return m_reason; }
    // The account's storage has no room left for what was asked.
    bool storageFull() const;
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    explicit GoogleDriveError(Kind kind, int status = 0, QString message = {}, QString reason = {});

    Kind m_kind;
    int m_status;
    QString m_message;
    QString m_reason;
    QByteArray m_what;
};

// A listing that reached the item cap with pages still to come: indexing only part of a folder would make
// its other files look missing.
class GoogleListingTruncatedError : public DescribedError {
public:
    QString description() const override;
    const char* what() const noexcept override;
};

} // namespace mv
