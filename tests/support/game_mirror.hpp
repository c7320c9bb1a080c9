#pragma once
// A loopback mirror of Mojang's and Forge's servers for installation tests and benchmarks, built from the real
// documents in tests/fixtures:
//   /mc/game/version_manifest_v2.json       the real manifest excerpt, the game version's entry pointing here
//   /v1/packages/<sha1>/<version>.json      the real version document; the client jar, the asset index and
//                                           every library artifact replaced by small generated files, with
//                                           the digests and sizes recomputed
//   /client/<version>.jar, /indexes/<id>.json, /resources/<hh>/<hash>   client jar, asset index, asset objects
//   /libraries/<maven path>                 Mojang's library host (game libraries)
//   /maven/<maven path>                     the Forge maven (Forge libraries, the fake installer jar)
//   <the Java runtime package path>, /runtime/<path>   a real runtime file manifest and its files (optional)
// Point the launcher at it with host_env() (QUARN_MOJANG_META, _LIBRARIES, _RESOURCES, QUARN_FORGE_MAVEN).

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_forge_installer.hpp"
#include "loopback_server.hpp"

namespace quarn::test {

class GameMirror {
public:
    struct Options {
        std::string game_version = "1.20.1";  // mojang-version-<v>.json in tests/fixtures
        std::string forge_version = "47.2.0";  // forge-<game>-<forge>-version.json
        std::size_t asset_objects = 40;        // generated objects of the asset index
        std::size_t asset_object_size = 64;    // bytes of each object (each one differs)
        std::vector<nlohmann::json> extra_game_libraries;  // appended to the game document's libraries
        // Real size mix: library files of the sizes their documents give (else 512 bytes each), the asset
        // objects named and sized as in this index fixture (else the generated ones above), and a Java runtime
        // from this file manifest fixture with its files at their sizes (else none).
        bool real_library_sizes = false;
        std::string asset_index_fixture;
        std::string java_runtime_fixture;
        FakeInstaller installer;  // its versions and version_json are filled in by the mirror
    };

    GameMirror();
    explicit GameMirror(Options options);

    // The base address and the host settings that point the launcher here.
    std::string base_url() const { return server_.base_url(); }
    int port() const { return server_.port(); }
    std::map<std::string, std::string> host_env() const;

    // Serves bytes at a path (replacing what was there).
    void put(const std::string& path, std::string bytes, int status = 200);
    void remove(const std::string& path);
    // The next `times` transfers of the path declare the full length and break off after half of it.
    void cut_half(const std::string& path, int times = 1);
    // From now on every body the mirror sends shares one line of `bytes_per_second` (0: as fast as loopback goes),
    // as a player's connection would: ten transfers at once each get a tenth of it.
    void set_pace(std::size_t bytes_per_second);
    std::string bytes(const std::string& path) const;

    const nlohmann::json& version_document() const { return version_document_; }
    const nlohmann::json& forge_document() const { return forge_document_; }
    const nlohmann::json& asset_index() const { return asset_index_; }
    const Options& options() const { return options_; }

    std::string manifest_path() const { return "/mc/game/version_manifest_v2.json"; }
    std::string version_path() const;
    std::string client_path() const;
    std::string installer_path() const;
    static std::string library_path(const std::string& maven_path) { return "/libraries/" + maven_path; }
    static std::string maven_path(const std::string& maven_path) { return "/maven/" + maven_path; }
    static std::string asset_path(const std::string& hash) { return "/resources/" + hash.substr(0, 2) + "/" + hash; }

    // Every path the installation fetches on a first run (documents, client, libraries, installer, objects).
    std::vector<std::string> all_file_paths() const;
    // The library files (game and Forge), the asset objects and the Java runtime files served.
    const std::vector<std::string>& library_file_paths() const { return library_paths_; }
    std::vector<std::string> asset_object_paths() const;
    const std::vector<std::string>& runtime_file_paths() const { return runtime_paths_; }

    std::size_t request_count(const std::string& path) const { return server_.request_count(path); }
    std::size_t total_requests() const { return server_.requests().size(); }
    LoopbackServer& server() { return server_; }

    // From now on the documents and host_env() name `base` in place of the mirror's own address, for clients
    // that reach it through something in front of it (a delaying relay); empty: the mirror's own again.
    void advertise_base(const std::string& base);

    // Replaces the version document served (digest of the manifest entry updated).
    void set_version_document(nlohmann::json document);
    // Rebuilds the installer jar with another installer (for failing installers).
    void set_installer(FakeInstaller installer);
    // Replaces the Forge version document that the installer jar carries (and rebuilds the jar).
    void set_forge_document(nlohmann::json document);

private:
    struct Resource {
        std::shared_ptr<const std::string> bytes;
        int status = 200;
        int cuts = 0;
    };
    void build();
    void publish_manifest();
    void publish_runtime();
    std::string public_base() const;

    class PacedLine;
    Options options_;
    std::shared_ptr<PacedLine> line_;
    LoopbackServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Resource> resources_;
    nlohmann::json version_document_, forge_document_, asset_index_, runtime_manifest_;
    std::string advertised_base_;
    std::vector<std::string> library_paths_, runtime_paths_;
};

}  // namespace quarn::test
