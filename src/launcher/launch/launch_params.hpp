#pragma once
// The parameters of one launch, the page's `params` argument of launch_minecraft.

#include <cstdint>
#include <optional>
#include <string>

#include "lib/dispatch.hpp"
#include "lib/result.hpp"

namespace quarn {

inline constexpr const char* kDefaultUsername = "Player";
inline constexpr const char* kDefaultUuid = "00000000-0000-0000-0000-000000000000";
inline constexpr std::uint32_t kDefaultMinMemory = 1024;
inline constexpr std::uint32_t kDefaultMaxMemory = 4096;

// The eight fields in declared order (also the order of the array form). A missing key or a null is absent;
// every given value is used unchanged: no trimming, range test or comparison between fields.
struct LaunchParams {
    std::string instance_id;                   // instanceId, required
    std::optional<std::string> java_path;      // javaPath; the empty text also counts as none
    std::optional<std::uint32_t> min_memory;   // minMemory, megabytes
    std::optional<std::uint32_t> max_memory;   // maxMemory, megabytes
    std::optional<std::string> username;       // username
    std::optional<std::string> launch_args;    // launchArgs: accepted, never put on a command line
    std::optional<std::string> access_token;   // accessToken
    std::optional<std::string> uuid;           // uuid
};

// From a JSON object (keys outside the eight are skipped whatever their type; the first bad key in byte order
// names the error; "missing field `instanceId`") or an array of exactly eight elements ("invalid length N,
// expected struct LaunchParams with 8 elements", "... expected fewer elements in array"). Any other value:
// "invalid type: ..., expected struct LaunchParams". Field errors: "invalid type: ..., expected a string"/"u32",
// "invalid value: integer `N`, expected u32".
Result<LaunchParams> read_launch_params(const json& value);

template <>
struct ArgReader<LaunchParams> {
    static Result<LaunchParams> read(const json& value) { return read_launch_params(value); }
};

}  // namespace quarn
