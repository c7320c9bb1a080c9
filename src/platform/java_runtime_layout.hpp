#pragma once
// Which Java runtime package the launcher provisions on this system, and where its program lies in it.

#include <filesystem>
#include <system_error>

namespace quarn {

// The path of the runtime's file manifest on Mojang's metadata host (the host is a setting, the path is not).
const char* java_runtime_manifest_path();

// The Java program relative to the runtime's root: bin/java, or bin/java.exe on Windows.
std::filesystem::path java_program_in_runtime();

// Whether the runtime's `link` entries are made as symbolic links: on Linux; not on Windows, where making one
// needs a privilege that a player's account does not have.
bool java_runtime_makes_links();

// Lets a file the manifest marks `executable` run: adds its execute bits on Linux, the system's error when it
// cannot. Windows has no such bits: nothing to do there.
std::error_code make_runnable(const std::filesystem::path& file);

}  // namespace quarn
