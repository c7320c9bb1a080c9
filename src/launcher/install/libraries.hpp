#pragma once
// Library resolution: maven paths of coordinates, the URL candidates of a library entry, the merge of two lists
// by name, the natives entry test, and download_libraries, which turns a document's `libraries` into jar files in
// the libraries cache.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/install/downloads.hpp"
#include "launcher/progress/progress_tracker.hpp"
#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

inline constexpr const char* kLibraryNotFound = "Library not found: {}";

// "g.h:art:1.0:cls@zip" -> "g/h/art/1.0/art-1.0-cls.zip". None for a coordinate of fewer than three parts.
std::optional<std::string> maven_path(std::string_view coordinate);

// The libraries folder joined with the maven path, or none when the path would leave that folder (it starts with
// '/' or '\', or has a ".." component at either separator).
std::optional<std::filesystem::path> library_file_path(const std::filesystem::path& libraries, std::string_view path);

// The entry's `name` when it is a string, else the empty text.
std::string library_name(const json& entry);
// `rule`.`action` is exactly "disallow".
bool library_disallowed(const json& entry);

// The bases tried for an entry, in order: its own `url` (a string), Mojang's library host, the Forge maven; each
// trimmed of trailing '/' and joined to the maven path by "/".
std::vector<std::string> library_url_candidates(const json& entry, std::string_view maven_path);

// What the document says of the file at `maven_path`: the sha1 and size of `downloads`.`artifact` (classifier
// empty) or `downloads`.`classifiers`.<classifier>, when that record names the same path or no path.
FileCheck library_file_check(const json& entry, std::string_view maven_path, std::string_view classifier = {});

// A then B; the first entry per name is kept (entries without a string name share the empty name).
std::vector<json> merge_libraries_by_name(const std::vector<json>& a, const std::vector<json>& b);

// Not disallowed, and `natives` is an object holding `os_key`.
bool natives_filter(std::string_view os_key, const json& entry);

// The elements of document[`libraries`] when it is an array, else none.
std::vector<json> document_libraries(const json& document);

// Makes sure every entry that is not disallowed has its jar in the cache and answers their paths in list order.
// Drives `step` ("active" .. "done") and emits "Библиотеки: {i}/{N}" on every fifth position and the last, with an
// overall percent across the step's range, each once every entry up to it has ended. Missing jars are fetched up to
// ten at a time. Fails with "Library not found: {name}" for the first entry of the list whose candidates all
// fail, as soon as every entry before it has arrived, ending the transfers still in flight (the step stays
// "active"; jars of later entries may already be in the cache).
Result<std::vector<std::filesystem::path>> download_libraries(const std::vector<json>& libraries,
                                                              LaunchStepIndex step, ProgressTracker& tracker);

}  // namespace quarn
