#pragma once
// Which Java runtime package the launcher provisions on this system, and where its program lies in it.

#include <filesystem>

namespace quarn {

// The path of the runtime's file manifest on Mojang's metadata host (the host is a setting, the path is not).
const char* java_runtime_manifest_path();

// The Java program relative to the runtime's root: bin/java, or bin/java.exe on Windows.
std::filesystem::path java_program_in_runtime();

// Whether the runtime's `link` entries are made as symbolic links: on Linux; not on Windows, where making one
// needs a privilege that a player's account does not have.
bool java_runtime_makes_links();

}  // namespace quarn
