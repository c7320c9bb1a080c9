#pragma once
// The servers the launcher talks to. Each is a build setting with a default and may be pointed elsewhere
// through the environment, so tests and demos can use loopback servers. Read anew on every call.

#include <string>

namespace quarn {

std::string auth_server();       // QUARN_AUTH_SERVER: scheme://host[:port]; "/auth" and "/authlib-injector" go below it
std::string auth_root();    // auth_server() + "/auth": sign-in and refresh
std::string agent_root();   // auth_server() + "/authlib-injector": session profile, texture uploads, the game's agent
std::string mojang_meta_host();  // QUARN_MOJANG_META
std::string mojang_libraries_host();  // QUARN_MOJANG_LIBRARIES
std::string mojang_resources_host();  // QUARN_MOJANG_RESOURCES
std::string forge_maven_host();       // QUARN_FORGE_MAVEN
std::string remote_config_url();      // QUARN_CONFIG_URL (handed to the page)

}  // namespace quarn
