/*
 * Makes the random state, code verifier and SHA-256 challenge of a PKCE sign-in, filling bytes
 * from the kernel's getrandom and encoding them as unpadded base64url.
 */
#include "google/OAuthPkce.h"

#include "google/GoogleAuthError.h"

#include <QCryptographicHash>

#include <cerrno>
#include <sys/random.h>

namespace mv {

namespace {

bool fillFromKernel(QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // getrandom may return fewer bytes than asked; the loop continues from `done`.
        const ssize_t got = ::getrandom(bytes.data() + done, size_t(bytes.size() - done), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

} // namespace

QByteArray OAuthPkce::randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (fillFromKernel(bytes))
        return bytes;
    throw GoogleAuthError::server(QStringLiteral("The system gave no secure random bytes."));
}

QString OAuthPkce::base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString OAuthPkce::challengeFor(const QString& verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

OAuthPkce OAuthPkce::make()
{
    OAuthPkce values;
    // 24 bytes give 32 characters and 48 give 64, unpadded since both are multiples of 3.
    values.state = base64Url(randomBytes(24));
    values.verifier = base64Url(randomBytes(48));
    // The challenge hashes the verifier's text, not its raw bytes.
    values.challenge = challengeFor(values.verifier);
    return values;
}

} // namespace mv
