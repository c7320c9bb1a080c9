/*
 * Looks up a game version in Mojang's manifest and fetches the version document its entry points
 * to. It also stores that document on disk once and reads the client jar's URL and checks from
 * `downloads`.`client`. Every reader treats a missing member or one of the wrong type as absent.
 */
#include "launcher/install/version_documents.hpp"

#include <fmt/format.h>

#include "launcher/install/cache_folders.hpp"
#include "launcher/install/json_members.hpp"
#include "lib/atomic_file.hpp"
#include "lib/path_rules.hpp"
#include "lib/server_addresses.hpp"

namespace quarn {

namespace {


// This is null when `downloads` is absent or not an object, or when it lacks `client`.
const json* client_record(const json& document) {
    const json* downloads = json_member(document, "downloads");
    return downloads ? json_member(*downloads, "client") : nullptr;
}

}  // namespace

std::string version_manifest_url() { return mojang_meta_host() + "/mc/game/version_manifest_v2.json"; }

Result<std::string> manifest_version_url(const json& manifest, std::string_view version) {
    const json* versions = json_member(manifest, "versions");
    if (!versions || !versions->is_array()) return make_error(kVersionsNotFound);
    for (const auto& entry : *versions) {
        const json* id = json_member(entry, "id");
        // Ids are compared exactly, and entries whose id is not a string are skipped.
        if (!id || !id->is_string() || id->get_ref<const std::string&>() != version) continue;
        const json* url = json_member(entry, "url");
        // The first matching entry without a string url fails the lookup; a later entry with the
        // same id is never tried.
        if (!url || !url->is_string()) return make_error(kVersionUrlNotFound);
        return url->get<std::string>();
    }
    return make_error(fmt::format(kVersionNotFound, version));
}

Result<json> fetch_version_document(std::string_view version) {
    std::string url;
    {
        auto manifest = fetch_json(version_manifest_url());
        if (!manifest) return std::move(manifest).error();
        auto chosen = manifest_version_url(*manifest, version);
        if (!chosen) return std::move(chosen).error();
        url = std::move(*chosen);
    }  // the manifest goes before the document arrives
    return fetch_json(url);
}

void store_version_document(const std::filesystem::path& path, const json& document) {
    // The first stored copy is kept and never overwritten, even if the document changes.
    if (path_exists(path)) return;
    (void)write_file_atomically(path, to_json_text(document));
}

Result<std::string> client_download_url(const json& document) {
    const json* client = client_record(document);
    const json* url = client ? json_member(*client, "url") : nullptr;
    if (!url || !url->is_string()) return make_error(kClientUrlNotFound);
    return url->get<std::string>();
}

FileCheck client_file_check(const json& document) {
    FileCheck check;
    const json* client = client_record(document);
    // Without a client record the check is the default FileCheck.
    if (!client) return check;
    // The sha1 is taken only when it is a string.
    if (const json* sha1 = json_member(*client, "sha1"); sha1 && sha1->is_string()) check.sha1 = sha1->get<std::string>();
    check.size = json_size_member(*client, "size");
    return check;
}

}  // namespace quarn
