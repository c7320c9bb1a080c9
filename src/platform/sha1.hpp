#pragma once
// A SHA-1 digest fed piece by piece while bytes are written. Linux: OpenSSL's EVP interface. Windows: CNG
// (BCrypt).

#include <memory>
#include <string>
#include <string_view>

namespace quarn {

class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void update(std::string_view bytes);
    // Lower-case hexadecimal digest; the object is spent afterwards.
    std::string hex_digest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Lower-case hexadecimal text of a digest's bytes.
std::string hex_text(const unsigned char* bytes, std::size_t length);

}  // namespace quarn
