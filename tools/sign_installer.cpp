// Signs a Linux launcher installer for the self-update: appends the Ed25519 signature trailer.
//   quarn-sign-installer PRIVATE_KEY.pem INSTALLER OUTPUT
// Make a key with `openssl genpkey -algorithm ed25519 -out key.pem`; build the launcher with
// -DQUARN_UPDATE_PUBKEY=<the 32-byte public key as hex>.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/installer_signature.hpp"

namespace {

bool read_all(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PRIVATE_KEY.pem INSTALLER OUTPUT\n", argv[0]);
        return 2;
    }
    std::string pem, payload;
    if (!read_all(argv[1], pem) || !read_all(argv[2], payload)) {
        std::fprintf(stderr, "cannot read the key or the installer\n");
        return 1;
    }
    auto signed_file = quarn::sign_installer(payload, pem);
    if (!signed_file) {
        std::fprintf(stderr, "the key is not an Ed25519 private key in PEM form\n");
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(signed_file->data(), static_cast<std::streamsize>(signed_file->size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
