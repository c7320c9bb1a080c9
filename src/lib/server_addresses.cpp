/*
 * Builds each server address from its environment variable, or from the build default when that is
 * unset or empty, and trims trailing slashes so callers can append paths such as "/auth". The
 * environment is read again on every call.
 */
#include "lib/server_addresses.hpp"

#include "platform/environment.hpp"

namespace quarn {

namespace {

// A trailing "/" would double up when paths are appended.
std::string host_setting(const char* variable, const char* fallback) {
    std::string value = env_text(variable).value_or("");
    if (value.empty()) value = fallback;
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

}  // namespace

std::string auth_server() { return host_setting("QUARN_AUTH_SERVER", QUARN_AUTH_SERVER_DEFAULT); }
std::string auth_root() { return auth_server() + "/auth"; }
std::string agent_root() { return auth_server() + "/authlib-injector"; }
std::string mojang_meta_host() { return host_setting("QUARN_MOJANG_META", "https://piston-meta.mojang.com"); }
std::string mojang_libraries_host() { return host_setting("QUARN_MOJANG_LIBRARIES", "https://libraries.minecraft.net"); }
std::string mojang_resources_host() {
    return host_setting("QUARN_MOJANG_RESOURCES", "https://resources.download.minecraft.net");
}
std::string forge_maven_host() { return host_setting("QUARN_FORGE_MAVEN", "https://maven.minecraftforge.net"); }

// The configuration address gets no trimming: a trailing slash in the variable or default stays.
std::string remote_config_url() {
    std::string value = env_text("QUARN_CONFIG_URL").value_or("");
    return value.empty() ? QUARN_CONFIG_URL_DEFAULT : value;
}

}  // namespace quarn
