#pragma once

#include <filesystem>

namespace quarn {

// The launcher's data folder: APPDATA joined with ".quarn_launcher"; when APPDATA is unset or not valid
// Unicode, the user's profile folder joined with it; else the relative ".quarn_launcher". An APPDATA that is
// set but empty also gives the relative form. Read anew on every call. Never fails and creates nothing.
std::filesystem::path launcher_data_dir();

}  // namespace quarn
