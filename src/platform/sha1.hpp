#pragma once
// SHA-1 digests: one fed piece by piece while bytes are written, and those of byte strings and files. Linux:
// OpenSSL's EVP interface. Windows: CNG (BCrypt).

#include <filesystem>
#include <memory>
#include <optional>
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

// Lower-case hexadecimal text of a digest's bytes (or of any bytes).
std::string hex_text(const unsigned char* bytes, std::size_t length);
inline std::string hex_text(std::string_view bytes) {
    return hex_text(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string sha1_hex(std::string_view bytes);
// The digest of a file's content, or none when it cannot be read.
std::optional<std::string> file_sha1_hex(const std::filesystem::path& path);

// Compares two hexadecimal digests without regard to letter case.
bool same_digest(std::string_view a, std::string_view b);

}  // namespace quarn
