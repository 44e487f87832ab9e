/*
 * Computes an MD5 digest through libcrypto functions looked up at run time rather than linked.
 * crypto() gives the table of resolved functions, the constructor opens an MD5 context with it,
 * add() feeds bytes into that context, and hex() finishes a duplicate. Any failed call drops the
 * context, after which add() does nothing and hex() answers none.
 */
#include "platform/Md5.h"

#include "platform/LoadedLibrary.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <array>

namespace mv {

namespace {

struct Crypto {
    decltype(&EVP_MD_CTX_new) contextNew;
    decltype(&EVP_MD_CTX_free) contextFree;
    decltype(&EVP_MD_CTX_copy_ex) contextCopy;
    decltype(&EVP_md5) md5;
    decltype(&EVP_DigestInit_ex) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) finish;
};

// The constructor treats a null table as a broken digest; the deleter, add() and hex() dereference
// it unchecked because a context exists only when the table was found.
const Crypto* crypto()
{
    return loadedFunctions<Crypto>(
        "libcrypto.so.3", "No file digest can be computed", [](LoadedLibrary& library) {
            return Crypto {
                MV_RESOLVE(library, EVP_MD_CTX_new),
                MV_RESOLVE(library, EVP_MD_CTX_free),
                MV_RESOLVE(library, EVP_MD_CTX_copy_ex),
                MV_RESOLVE(library, EVP_md5),
                MV_RESOLVE(library, EVP_DigestInit_ex),
                MV_RESOLVE(library, EVP_DigestUpdate),
                MV_RESOLVE(library, EVP_DigestFinal_ex),
            };
        });
}

} // namespace

void Md5::ContextDeleter::operator()(evp_md_ctx_st* context) const
{
    crypto()->contextFree(context);
}

Md5::Md5()
{
    const Crypto* c = crypto();
    if (!c)
        return;
    m_context.reset(c->contextNew());
    // A context that could not start MD5 is dropped, so isBroken() reports it.
    if (m_context && c->init(m_context.get(), c->md5(), nullptr) != 1)
        m_context.reset();
}

Md5::~Md5() = default;

void Md5::add(const void* bytes, std::size_t size)
{
    if (m_context && crypto()->update(m_context.get(), bytes, size) != 1)
        m_context.reset();
}

std::optional<QString> Md5::hex() const
{
    if (!m_context)
        return std::nullopt;
    // Finishing on a copy leaves this digest open for more bytes.
    const Crypto* c = crypto();
    const std::unique_ptr<evp_md_ctx_st, ContextDeleter> copy(c->contextNew());
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    if (!copy || c->contextCopy(copy.get(), m_context.get()) != 1
        || c->finish(copy.get(), digest.data(), &length) != 1)
        return std::nullopt;
    // Each byte becomes two lower-case hex digits, so MD5's 16 bytes give 32.
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(digest.data()), int(length)).toHex());
}

} // namespace mv
