/*
 * Runs a loopback HTTP server that answers every GET from an in-memory map of path to shared
 * bytes, guarded by one mutex, and streams each body in chunks through one shared pace limiter.
 * After the server starts, build() loads the real fixture documents, replaces every library, the
 * client jar, the asset objects and, optionally, the runtime files with generated filler, writes
 * each filler's digest, size and address back into the documents, and serves them all. The version
 * document's path and its manifest entry both depend on the digest of its final text. For that
 * reason it is published last, and set_version_document always republishes the manifest after it.
 */
#include "game_mirror.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/java_runtime_layout.hpp"
#include "temp_dir.hpp"

namespace quarn::test {

namespace {

using nlohmann::json;

// Gives the SHA-1 as lowercase hex, two digits per digest byte, so 40 characters.
std::string sha1_of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
}

// Fixture names are relative to QUARN_TEST_FIXTURES; nlohmann's parse throws on malformed JSON.
json read_fixture(const std::string& name) {
    return json::parse(read_file(std::filesystem::path(QUARN_TEST_FIXTURES) / name));
}

// Deterministic filler so every file differs and none compresses to nothing.
// Images need their type for a page to show them; everything else is served as bytes.
const char* content_type_of(const std::string& path) {
    // A path shorter than the suffix never matches.
    auto ends_with = [&](const char* suffix) {
        std::string_view p(path), s(suffix);
        return p.size() >= s.size() && p.substr(p.size() - s.size()) == s;
    };
    // The comparison is case-sensitive, so ".PNG" falls through to application/octet-stream.
    if (ends_with(".svg")) return "image/svg+xml";
    if (ends_with(".png")) return "image/png";
    if (ends_with(".json")) return "application/json";
    return "application/octet-stream";
}

// The output begins with the seed text and continues with pseudo-random lowercase letters, the
// same for the same seed and size. When size is smaller than the seed, only the seed's prefix is
// left: seed "library x" with size 3 gives "lib".
std::string filler(const std::string& seed, std::size_t size) {
    std::string out = seed;
    out.resize(std::max(size, seed.size()));
    std::uint64_t x = 14695981039346656037ull;
    // Folds each seed byte into the 64-bit state (xor, then multiply), so different seeds start
    // different letter sequences.
    for (unsigned char c : seed) x = (x ^ c) * 1099511628211ull;
    // Four letters from each step: fast enough for the hundreds of megabytes of a real install.
    for (std::size_t i = seed.size(); i < out.size();) {
        // Three xor-shifts advance the state once per group of letters.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Each 16-bit slice of the state, taken modulo 26, gives one letter; the last group may
        // use fewer than four slices when the end is reached.
        for (int k = 0; k < 4 && i < out.size(); ++k, ++i) out[i] = static_cast<char>('a' + ((x >> (16 * k)) & 0xffff) % 26);
    }
    out.resize(size);
    return out;
}

}  // namespace

// Hands out the line's bytes in turn: each piece gets the next free slot of time on the line, and its sender
// waits for that slot, so all senders together keep to the pace.
class GameMirror::PacedLine {
public:
    // The pace is atomic so a test can change it while transfer threads read it without the mutex.
    void set(std::size_t bytes_per_second) { pace_ = bytes_per_second; }

    // How many of `wanted` bytes to send now (at most a twentieth of a second's worth), once their slot has come.
    std::size_t take(std::size_t wanted) {
        // Read once, so the chunk size and the slot length in one call agree even if the pace
        // changes meanwhile.
        const std::size_t pace = pace_;
        // Pace 0 means unlimited: the whole request goes at once and the schedule is left
        // untouched.
        if (pace == 0) return wanted;
        // At 100000 B/s a chunk is 5000 bytes; at 10000 B/s the twentieth (500) is raised to 1024,
        // so each chunk then takes about 0.1 s.
        const std::size_t n = std::min(wanted, std::max<std::size_t>(pace / 20, 1024));
        std::chrono::steady_clock::time_point start;
        {
            std::lock_guard lock(mutex_);
            // An idle line banks no credit: the slot starts now or when the last reserved slot
            // ends, whichever is later.
            start = std::max(std::chrono::steady_clock::now(), next_);
            // Reserves this chunk's share of time: 5000 bytes at 100000 B/s moves next_ 50 ms on.
            // Only the reservation is locked, so other senders can queue their slots while this
            // one sleeps.
            next_ = start + std::chrono::nanoseconds(static_cast<std::int64_t>(n * 1e9 / static_cast<double>(pace)));
        }
        // Sleeps only to the start of its own slot, so the first chunk on an idle line goes at
        // once.
        std::this_thread::sleep_until(start);
        return n;
    }

private:
    std::atomic<std::size_t> pace_{0};
    std::mutex mutex_;
    // The end of the latest reserved slot; the epoch default lets the first take start
    // immediately.
    std::chrono::steady_clock::time_point next_{};
};

GameMirror::GameMirror() : GameMirror(Options{}) {}

// The line is shared, so each content provider can hold its own copy and keep the limiter alive
// for as long as a transfer runs.
GameMirror::GameMirror(Options options) : options_(std::move(options)), line_(std::make_shared<PacedLine>()) {
    // The regex ".*" routes every path to this one handler.
    server_.raw().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        Resource resource;
        {
            // The lookup and the cut count change under the mutex; the copied Resource shares the
            // bytes, so a put during a transfer does not affect the body being sent.
            std::lock_guard lock(mutex_);
            auto it = resources_.find(req.path);
            if (it == resources_.end()) {
                res.status = 404;
                res.set_content("not here", "text/plain");
                return;
            }
            resource = it->second;
            // The stored count drops while the local copy keeps the old value, so cut_half(path,
            // 2) breaks exactly the next two requests.
            if (it->second.cuts > 0) --it->second.cuts;
        }
        res.status = resource.status;
        // Served from the shared bytes without a copy, a megabyte per write: real installs hold big files.
        auto data = resource.bytes;
        // A cut response declares the full length but stops halfway: for 1000 bytes, the provider
        // stops after byte 500.
        const std::size_t end = resource.cuts > 0 ? data->size() / 2 : data->size();
        res.set_content_provider(data->size(), resource.cuts > 0 ? "application/octet-stream" : content_type_of(req.path),
                                 [data, end, line = line_](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset < end)
                                         sink.write(data->data() + offset, line->take(std::min<std::size_t>(end - offset, 1 << 20)));
                                     return offset < end;  // a cut transfer returns false at half: the connection drops
                                 });
    });
    server_.start();
    build();
}

std::string GameMirror::version_path() const {
    // The document's digest is part of its path, so any change to the document moves its address.
    return fmt::format("/v1/packages/{}/{}.json", sha1_of(version_document_.dump()), options_.game_version);
}
std::string GameMirror::client_path() const { return fmt::format("/client/{}.jar", options_.game_version); }
std::string GameMirror::installer_path() const {
    const std::string id = options_.game_version + "-" + options_.forge_version;
    return fmt::format("/maven/net/minecraftforge/forge/{}/forge-{}-installer.jar", id, id);
}

std::string GameMirror::public_base() const {
    // An empty advertised base falls back to the server's own address.
    return advertised_base_.empty() ? base_url() : advertised_base_;
}

void GameMirror::advertise_base(const std::string& base) {
    const std::string from = public_base();
    advertised_base_ = base;
    const std::string to = public_base();
    auto rebased = [&](const json& document) {
        std::string text = document.dump();
        // Replaces the old base as text throughout the dump. The search resumes after the inserted
        // text, so a new base that contains the old one is not replaced again.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return json::parse(text);
    };
    // Goes through set_version_document so the rebased document is served at its new digest path
    // and the manifest points to it; the entry at the old path stays served.
    set_version_document(rebased(version_document_));
    // The runtime manifest is null unless publish_runtime has run.
    if (!runtime_manifest_.is_null()) {
        runtime_manifest_ = rebased(runtime_manifest_);
        put(quarn::java_runtime_manifest_path(), runtime_manifest_.dump());
    }
}

// Every address is derived from public_base(), so a call after advertise_base gives the advertised
// base.
std::map<std::string, std::string> GameMirror::host_env() const {
    const std::string base = public_base();
    return {{"QUARN_MOJANG_META", base},
            {"QUARN_MOJANG_LIBRARIES", base + "/libraries"},
            {"QUARN_MOJANG_RESOURCES", base + "/resources"},
            {"QUARN_FORGE_MAVEN", base + "/maven"}};
}

void GameMirror::put(const std::string& path, std::string bytes, int status) {
    std::lock_guard lock(mutex_);
    // Replacing an entry resets its cut count to 0, so cut_half must follow any put of the same
    // path.
    resources_[path] = Resource{std::make_shared<const std::string>(std::move(bytes)), status, 0};
}

void GameMirror::remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    resources_.erase(path);
}

void GameMirror::set_pace(std::size_t bytes_per_second) { line_->set(bytes_per_second); }

void GameMirror::cut_half(const std::string& path, int times) {
    std::lock_guard lock(mutex_);
    auto& resource = resources_[path];
    // An unknown path gets an empty 200 entry so that its cut count is kept.
    if (!resource.bytes) resource.bytes = std::make_shared<const std::string>();
    resource.cuts = times;
}

std::string GameMirror::bytes(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(path);
    // An unknown path and an empty file both give an empty string.
    return it == resources_.end() ? std::string() : *it->second.bytes;
}

void GameMirror::build() {
    const std::string base = public_base();

    // Libraries: every artifact and classifier gets generated bytes with its digest recomputed.
    auto rewrite_libraries = [&](json& document, const std::string& prefix) {
        for (auto& entry : document["libraries"]) {
            if (!entry.contains("downloads")) continue;
            auto rewrite = [&](json& record) {
                const std::string path = record["path"].get<std::string>();
                // Uses the size from the document with real sizes on; otherwise each library is
                // 512 bytes.
                const std::size_t size = options_.real_library_sizes ? record["size"].get<std::size_t>() : 512;
                std::string data = filler("library " + path, size);
                record["sha1"] = sha1_of(data);
                record["size"] = data.size();
                // The base is taken once at the start of build, so it is the base in effect then.
                record["url"] = base + prefix + path;
                put(prefix + path, std::move(data));
                // The lambda runs for both game and Forge documents, so this list holds paths
                // under both prefixes.
                library_paths_.push_back(prefix + path);
            };
            auto& downloads = entry["downloads"];
            if (downloads.contains("artifact")) rewrite(downloads["artifact"]);
            if (downloads.contains("classifiers"))
                for (auto& [name, record] : downloads["classifiers"].items()) rewrite(record);
        }
    };

    version_document_ = read_fixture(fmt::format("mojang-version-{}.json", options_.game_version));
    rewrite_libraries(version_document_, "/libraries/");
    // Extra libraries are appended after the rewrite, so they keep their own addresses and digests
    // and nothing is served for them.
    for (const auto& extra : options_.extra_game_libraries) version_document_["libraries"].push_back(extra);

    const std::string client = filler("client " + options_.game_version, 96 * 1024);
    version_document_["downloads"]["client"] = {
        {"sha1", sha1_of(client)}, {"size", client.size()}, {"url", base + client_path()}};
    put(client_path(), client);

    asset_index_ = json{{"objects", json::object()}};
    // Objects are served by content hash, so two objects with identical bytes share one path.
    auto add_object = [&](const std::string& name, std::size_t size) {
        std::string data = filler("asset " + name, size);
        const std::string hash = sha1_of(data);
        asset_index_["objects"][name] = {{"hash", hash}, {"size", data.size()}};
        put(asset_path(hash), std::move(data));
    };
    if (options_.asset_index_fixture.empty()) {
        // Names are zero-padded to five digits, for example quarn/object-00007.bin.
        for (std::size_t i = 0; i < options_.asset_objects; ++i)
            add_object(fmt::format("quarn/object-{:05}.bin", i), options_.asset_object_size);
    } else {
        const json real = read_fixture(options_.asset_index_fixture);
        // Names and sizes come from the real index; the hashes come from the generated bytes.
        for (const auto& [name, object] : real["objects"].items()) add_object(name, object["size"].get<std::size_t>());
    }
    // The digest and size come from the exact text that is served, so they match what clients
    // download.
    const std::string index_text = asset_index_.dump();
    const std::string index_id = version_document_["assetIndex"]["id"].get<std::string>();
    const std::string index_path = fmt::format("/indexes/{}.json", index_id);
    version_document_["assetIndex"]["url"] = base + index_path;
    version_document_["assetIndex"]["sha1"] = sha1_of(index_text);
    version_document_["assetIndex"]["size"] = index_text.size();
    put(index_path, index_text);

    forge_document_ = read_fixture(fmt::format("forge-{}-{}-version.json", options_.game_version, options_.forge_version));
    // Forge libraries are served under /maven/, which host_env points at as the Forge maven.
    rewrite_libraries(forge_document_, "/maven/");
    // Must follow the Forge rewrite, because the jar carries forge_document_ as it is at this
    // point.
    set_installer(options_.installer);
    // Last, because the version path depends on the digest of the finished document.
    set_version_document(version_document_);
    if (!options_.java_runtime_fixture.empty()) publish_runtime();
}

// The manifest's file entries keep their paths and sizes; their bytes, digests and addresses are ours.
void GameMirror::publish_runtime() {
    json manifest = read_fixture(options_.java_runtime_fixture);
    for (auto& [path, entry] : manifest["files"].items()) {
        if (!entry.contains("downloads")) continue;
        auto& downloads = entry["downloads"];
        // Only raw downloads are offered: the lzma variant is removed and the raw entry gets new
        // bytes, digest and address.
        downloads.erase("lzma");
        auto& raw = downloads["raw"];
        std::string data = filler("runtime " + path, raw["size"].get<std::size_t>());
        const std::string served = "/runtime/" + path;
        raw["sha1"] = sha1_of(data);
        raw["url"] = public_base() + served;
        put(served, std::move(data));
        runtime_paths_.push_back(served);
    }
    runtime_manifest_ = std::move(manifest);
    put(quarn::java_runtime_manifest_path(), runtime_manifest_.dump());
}

void GameMirror::set_installer(FakeInstaller installer) {
    installer.game_version = options_.game_version;
    installer.forge_version = options_.forge_version;
    installer.version_json = forge_document_.dump();
    // Kept in options_ so that set_forge_document can rebuild the jar with the same exit code and
    // stderr bytes.
    options_.installer = installer;
    // The versions and version_json given by the caller are always overwritten by the mirror's
    // own.
    put(installer_path(), fake_forge_installer_jar(installer));
}

void GameMirror::set_forge_document(json document) {
    forge_document_ = std::move(document);
    set_installer(options_.installer);
}

void GameMirror::set_version_document(json document) {
    version_document_ = std::move(document);
    // Puts the document before publish_manifest, which takes its digest from version_document_.
    put(version_path(), version_document_.dump());
    publish_manifest();
}

void GameMirror::publish_manifest() {
    // Reread from the fixture each time; only entries whose id matches the game version are
    // redirected here.
    json manifest = read_fixture("mojang-version_manifest_v2-excerpt.json");
    for (auto& entry : manifest["versions"]) {
        if (entry["id"] != options_.game_version) continue;
        entry["url"] = public_base() + version_path();
        entry["sha1"] = sha1_of(version_document_.dump());
    }
    put(manifest_path(), manifest.dump());
}

std::vector<std::string> GameMirror::all_file_paths() const {
    // Covers the manifest, the version document, the client jar, the installer jar, the game and
    // Forge libraries and the asset objects. It does not cover the asset index or the runtime
    // files.
    std::vector<std::string> paths = {manifest_path(), version_path(), client_path(), installer_path()};
    paths.insert(paths.end(), library_paths_.begin(), library_paths_.end());
    for (auto& path : asset_object_paths()) paths.push_back(std::move(path));
    return paths;
}

std::vector<std::string> GameMirror::asset_object_paths() const {
    std::vector<std::string> paths;
    for (const auto& [name, object] : asset_index_["objects"].items())
        paths.push_back(asset_path(object["hash"].get<std::string>()));
    return paths;
}

}  // namespace quarn::test
