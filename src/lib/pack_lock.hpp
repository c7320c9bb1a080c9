#pragma once
// One flow on a pack at a time across processes: a lock per instance id ("instances-lock/<id>"), taken by the
// first step of a flow that changes the pack and held by the process until the flow's extraction completes. It
// is the kind the system frees when the process ends, so a killed launcher holds nothing.

#include <string_view>

#include "lib/result.hpp"

namespace quarn {

inline constexpr const char* kPackBusy = "Another launcher is changing this pack";

// Takes the pack's lock for this process without waiting, or finds it already held here. kPackBusy when
// another process holds it; the system's text when the lock file cannot be opened.
Result<void> hold_pack_lock(std::string_view id);

// Lets another process change the pack again. Nothing when this process does not hold it.
void release_pack_lock(std::string_view id);

}  // namespace quarn
