/*
 * Fixed texts naming the product, its version and its application identifier.
 */
#pragma once

namespace quarn {

inline constexpr const char* kProductName = "Quarn Launcher";
inline constexpr const char* kLauncherVersion = "0.2.0";
inline constexpr const char* kAppIdentifier = "com.quarn.launcher";

}  // namespace quarn
