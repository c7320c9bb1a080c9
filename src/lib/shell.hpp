#pragma once
// What the launcher needs of the application shell: the WebKitGTK window in production, the headless host
// of quarn-ipc in tests and automation. Every member may be called from any thread.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quarn {

class Opener;

class Shell {
public:
    virtual ~Shell() = default;

    // Delivers the payload (JSON text) under the event name to every page that listens; returns at once.
    // Events are fire-and-forget: a failed delivery is dropped here, so no caller needs to guard against one.
    virtual void emit(std::string_view event, std::string payload_json) noexcept = 0;

    // Closes the window, stops the event loop and ends the process with the code.
    virtual void exit(int code) = 0;

    // The folder holding the resources shipped beside the executable (the agent jar).
    virtual std::filesystem::path resource_dir() const = 0;

    // Opens web addresses and shows folders; may be null in hosts that open nothing.
    virtual Opener* opener() = 0;
};

// The application handle: cheap to copy, movable to any thread or task.
using AppHandle = std::shared_ptr<Shell>;

}  // namespace quarn
