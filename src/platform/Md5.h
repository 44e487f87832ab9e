#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

struct evp_md_ctx_st;

namespace mv {

// An MD5 digest computed by OpenSSL's libcrypto (faster than Qt's own), which is loaded at the first digest.
// Without libcrypto, or after one of its calls failed, the digest is broken: it counts nothing and gives
// none.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    bool isBroken() const { return !m_context; }
    void add(const void* bytes, std::size_t size);
    // 32 lower-case hexadecimal digits of the bytes added so far; more bytes may be added afterwards.
    std::optional<QString> hex() const;

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> m_context;
};

} // namespace mv
