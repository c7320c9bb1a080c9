// Schannel checks servers against the Windows certificate store itself; only QUARN_EXTRA_CA is handed over,
// as a PEM blob read once per file name.

#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "lib/http_trust.hpp"
#include "platform/environment.hpp"
#include "platform/input_file_stream.hpp"

namespace quarn {

namespace {

std::string read_file(const std::string& path) {
    InputFileStream in(path);
    std::ostringstream out;
    if (in) out << in.rdbuf();
    return out.str();
}

const std::string* extra_ca_bundle() {
    auto extra = env_text("QUARN_EXTRA_CA");
    if (!extra || extra->empty()) return nullptr;
    static std::mutex mutex;
    static auto* bundles = new std::map<std::string, std::string>;
    std::lock_guard lock(mutex);
    auto it = bundles->find(*extra);
    if (it == bundles->end()) {
        std::string bundle;
        if (const char* system = curl_version_info(CURLVERSION_NOW)->cainfo) bundle = read_file(system);
        bundle += "\n" + read_file(*extra);
        it = bundles->emplace(*extra, std::move(bundle)).first;
    }
    return &it->second;
}

}  // namespace

void use_trust_store(CURL* handle) {
    const std::string* bundle = extra_ca_bundle();
    if (!bundle) return;
    curl_blob ca{};
    ca.data = const_cast<char*>(bundle->data());
    ca.len = bundle->size();
    ca.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &ca);  // curl keeps the pointer, not the struct
}

}  // namespace quarn
