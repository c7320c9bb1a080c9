#pragma once
// Hands web addresses and folders to the desktop. Windows: the shell's execute call (a folder is shown
// with the call that opens a folder and selects items, falling back to the "explore" verb). Linux: xdg-open,
// started with an argument list and never through a shell. Neither waits for the program it starts.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

class Opener {
public:
    virtual ~Opener() = default;

    // Opens the address with the default handler of its scheme. None on success, else the system's text.
    virtual std::optional<std::string> open_url(const std::string& url) = 0;

    // Shows the folder's contents in a file-manager window. None on success, else the system's text.
    virtual std::optional<std::string> show_folder(const std::filesystem::path& folder) = 0;
};

// The opener of this system.
std::unique_ptr<Opener> make_system_opener();

}  // namespace quarn
