#pragma once
// Mojang's version manifest and the version document of one game version, with its cached copy and client jar.

#include <filesystem>
#include <string>
#include <string_view>

#include "launcher/install/downloads.hpp"
#include "launcher/progress/progress_tracker.hpp"
#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

inline constexpr const char* kVersionsNotFound = "versions not found in manifest";
inline constexpr const char* kVersionNotFound = "Version {} not found";
inline constexpr const char* kVersionUrlNotFound = "version url not found";
inline constexpr const char* kClientUrlNotFound = "client download url not found";

// The manifest's address on Mojang's metadata host.
std::string version_manifest_url();

// The `url` of the first manifest entry whose `id` is exactly `version`. Fails with "versions not found in
// manifest", "Version {} not found" or "version url not found".
Result<std::string> manifest_version_url(const json& manifest, std::string_view version);

// Fetches the manifest, then the chosen entry's document. Fails with the texts above or fetch_json's.
Result<json> fetch_version_document(std::string_view version);

// Writes the document as compact JSON (keys in byte order) when nothing is at the path; an existing file is kept,
// and a failed write is ignored.
void store_version_document(const std::filesystem::path& path, const json& document);

// `downloads`.`client`.`url`, or "client download url not found".
Result<std::string> client_download_url(const json& document);
// The sha1 and size of `downloads`.`client`.
FileCheck client_file_check(const json& document);

}  // namespace quarn
