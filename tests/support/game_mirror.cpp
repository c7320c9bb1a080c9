#include "game_mirror.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "temp_dir.hpp"

namespace quarn::test {

namespace {

using nlohmann::json;

std::string sha1_of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
}

json read_fixture(const std::string& name) {
    return json::parse(read_file(std::filesystem::path(QUARN_TEST_FIXTURES) / name));
}

// Deterministic filler so every file differs and none compresses to nothing.
// Images need their type for a page to show them; everything else is served as bytes.
const char* content_type_of(const std::string& path) {
    auto ends_with = [&](const char* suffix) {
        std::string_view p(path), s(suffix);
        return p.size() >= s.size() && p.substr(p.size() - s.size()) == s;
    };
    if (ends_with(".svg")) return "image/svg+xml";
    if (ends_with(".png")) return "image/png";
    if (ends_with(".json")) return "application/json";
    return "application/octet-stream";
}

std::string filler(const std::string& seed, std::size_t size) {
    std::string out = seed;
    out.reserve(size);
    std::uint32_t x = 2166136261u;
    for (unsigned char c : seed) x = (x ^ c) * 16777619u;
    while (out.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(static_cast<char>('a' + x % 26));
    }
    out.resize(size);
    return out;
}

}  // namespace

GameMirror::GameMirror() : GameMirror(Options{}) {}

GameMirror::GameMirror(Options options) : options_(std::move(options)) {
    if (options_.keep_alive) {
        server_.raw().new_task_queue = [] { return new httplib::ThreadPool(32); };
        // Headers and body go out in separate writes: without this, delayed ACKs stall kept-alive connections.
        server_.raw().set_tcp_nodelay(true);
    }
    server_.raw().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        if (options_.response_delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.response_delay_ms));
        Resource resource;
        {
            std::lock_guard lock(mutex_);
            auto it = resources_.find(req.path);
            if (it == resources_.end()) {
                res.status = 404;
                res.set_content("not here", "text/plain");
                return;
            }
            resource = it->second;
            if (it->second.cuts > 0) --it->second.cuts;
        }
        res.status = resource.status;
        if (resource.cuts > 0) {
            auto data = std::make_shared<std::string>(std::move(resource.bytes));
            res.set_content_provider(data->size(), "application/octet-stream",
                                     [data](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         const std::size_t half = data->size() / 2;
                                         if (offset < half) sink.write(data->data() + offset, half - offset);
                                         return offset < half;  // false once half is out: the connection drops
                                     });
            return;
        }
        res.set_content(resource.bytes, content_type_of(req.path));
    });
    server_.start();
    if (options_.keep_alive) {
        server_.raw().set_keep_alive_max_count(100000);
        server_.raw().set_keep_alive_timeout(1);
    }
    build();
}

std::string GameMirror::version_path() const {
    return fmt::format("/v1/packages/{}/{}.json", sha1_of(version_document_.dump()), options_.game_version);
}
std::string GameMirror::client_path() const { return fmt::format("/client/{}.jar", options_.game_version); }
std::string GameMirror::installer_path() const {
    const std::string id = options_.game_version + "-" + options_.forge_version;
    return fmt::format("/maven/net/minecraftforge/forge/{}/forge-{}-installer.jar", id, id);
}

std::map<std::string, std::string> GameMirror::host_env() const {
    return {{"QUARN_MOJANG_META", base_url()},
            {"QUARN_MOJANG_LIBRARIES", base_url() + "/libraries"},
            {"QUARN_MOJANG_RESOURCES", base_url() + "/resources"},
            {"QUARN_FORGE_MAVEN", base_url() + "/maven"}};
}

void GameMirror::put(const std::string& path, std::string bytes, int status) {
    std::lock_guard lock(mutex_);
    resources_[path] = Resource{std::move(bytes), status, 0};
}

void GameMirror::remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    resources_.erase(path);
}

void GameMirror::cut_half(const std::string& path, int times) {
    std::lock_guard lock(mutex_);
    resources_[path].cuts = times;
}

std::string GameMirror::bytes(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(path);
    return it == resources_.end() ? std::string() : it->second.bytes;
}

std::string GameMirror::make_library_bytes(const std::string& path) const { return filler("library " + path, 512); }

void GameMirror::build() {
    const std::string base = base_url();

    // Libraries: every artifact and classifier gets generated bytes with its digest recomputed.
    auto rewrite_libraries = [&](json& document, const std::string& prefix) {
        for (auto& entry : document["libraries"]) {
            if (!entry.contains("downloads")) continue;
            auto rewrite = [&](json& record) {
                const std::string path = record["path"].get<std::string>();
                std::string data = make_library_bytes(path);
                record["sha1"] = sha1_of(data);
                record["size"] = data.size();
                record["url"] = base + prefix + path;
                put(prefix + path, std::move(data));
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
    for (const auto& extra : options_.extra_game_libraries) version_document_["libraries"].push_back(extra);

    const std::string client = filler("client " + options_.game_version, 96 * 1024);
    version_document_["downloads"]["client"] = {
        {"sha1", sha1_of(client)}, {"size", client.size()}, {"url", base + client_path()}};
    put(client_path(), client);

    asset_index_ = json{{"objects", json::object()}};
    for (std::size_t i = 0; i < options_.asset_objects; ++i) {
        std::string data = filler(fmt::format("asset {}", i), options_.asset_object_size);
        const std::string hash = sha1_of(data);
        asset_index_["objects"][fmt::format("quarn/object-{:05}.bin", i)] = {{"hash", hash}, {"size", data.size()}};
        put(asset_path(hash), std::move(data));
    }
    const std::string index_text = asset_index_.dump();
    const std::string index_id = version_document_["assetIndex"]["id"].get<std::string>();
    const std::string index_path = fmt::format("/indexes/{}.json", index_id);
    version_document_["assetIndex"]["url"] = base + index_path;
    version_document_["assetIndex"]["sha1"] = sha1_of(index_text);
    version_document_["assetIndex"]["size"] = index_text.size();
    put(index_path, index_text);

    forge_document_ = read_fixture(fmt::format("forge-{}-{}-version.json", options_.game_version, options_.forge_version));
    rewrite_libraries(forge_document_, "/maven/");
    set_installer(options_.installer);
    set_version_document(version_document_);
}

void GameMirror::set_installer(FakeInstaller installer) {
    installer.game_version = options_.game_version;
    installer.forge_version = options_.forge_version;
    installer.version_json = forge_document_.dump();
    options_.installer = installer;
    put(installer_path(), fake_forge_installer_jar(installer));
}

void GameMirror::set_forge_document(json document) {
    forge_document_ = std::move(document);
    set_installer(options_.installer);
}

void GameMirror::set_version_document(json document) {
    version_document_ = std::move(document);
    put(version_path(), version_document_.dump());
    publish_manifest();
}

void GameMirror::publish_manifest() {
    json manifest = read_fixture("mojang-version_manifest_v2-excerpt.json");
    for (auto& entry : manifest["versions"]) {
        if (entry["id"] != options_.game_version) continue;
        entry["url"] = base_url() + version_path();
        entry["sha1"] = sha1_of(version_document_.dump());
    }
    put(manifest_path(), manifest.dump());
}

std::vector<std::string> GameMirror::all_file_paths() const {
    std::vector<std::string> paths = {manifest_path(), version_path(), client_path(), installer_path()};
    paths.insert(paths.end(), library_paths_.begin(), library_paths_.end());
    for (const auto& [name, object] : asset_index_["objects"].items())
        paths.push_back(asset_path(object["hash"].get<std::string>()));
    return paths;
}

}  // namespace quarn::test
