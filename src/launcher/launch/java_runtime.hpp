#pragma once
// The Java runtime the launcher keeps in <data folder>/java, fetched file by file from one fixed runtime file
// manifest on Mojang's metadata host. A runtime counts as ready only when its Java program is there and a run
// has finished with every file present and verified (a completion marker beside the files); a run that was cut
// short leaves no marker, so the next launch provisions again instead of starting a half-fetched runtime.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "launcher/progress/progress_tracker.hpp"

namespace quarn {

inline constexpr const char* kJavaDownloadMessage = "Загрузка Java...";

std::filesystem::path java_dir();          // <data folder>/java
std::filesystem::path java_exe_path();     // the Java program in it (bin/java; bin/java.exe on Windows)
std::filesystem::path java_ready_marker();  // written at the end of a complete run
std::string java_runtime_manifest_url();   // the metadata host and the fixed package path

// The Java program exists and the last provisioning run completed.
bool java_runtime_ready();

// True when `expected` is empty (nothing to check), else when the file's SHA-1 in lower-case hex equals it
// byte for byte. A file that cannot be read does not match.
bool file_sha1_matches(const std::filesystem::path& path, const std::string& expected);

struct RuntimeFile {
    std::string url;
    std::filesystem::path target;
    std::string sha1;                   // empty: no digest in the manifest
    std::optional<std::uint64_t> size;  // checked on download when the manifest gives one
    bool executable = false;            // gets its execute bits
};

// A symbolic link of the runtime, whose relative target stays inside the runtime folder.
struct RuntimeLink {
    std::filesystem::path path;
    std::filesystem::path target;
};

// Whether a folder between the runtime folder and the path is a link on disk (or the path is not below the
// runtime folder): nothing is written through one, so no link can carry a write out of the runtime.
bool passes_through_link(const std::filesystem::path& path);

// Keeps a link that already points at the target; otherwise replaces what is there with the link. Answers
// whether the link is in place; false, touching nothing, when the way to it or the way its target takes
// passes through a link on disk.
bool make_runtime_link(const RuntimeLink& link);

// Keeps an existing file whose digest matches; otherwise removes it and downloads it again (verified while
// written, renamed into place when complete). Answers whether the file is now present and verified; false,
// touching nothing, when the way to it passes through a link.
bool download_if_changed_task(const RuntimeFile& file, ProgressTracker& tracker);

// Fetches the manifest and walks its `files` in path order, at most ten transfers at a time, advancing `step`
// from "active" and emitting "Загрузка Java..." across the step's range once per ten entries; files are
// fetched and links made (where the platform's runtime has them), and what failed is tried once more at the
// end. An entry below a path that the manifest makes a link is skipped by rule, as one that climbs out is; a
// link whose target passes through another link is not made and leaves the run unfinished. Never fails: answers the Java program's path whenever it exists at the end, else nothing. Only a run in
// which everything is in place writes the completion marker.
std::optional<std::filesystem::path> provision_java_runtime(ProgressTracker& tracker, LaunchStepIndex step);

}  // namespace quarn
