#pragma once
// The WebKitGTK window: one frameless window showing the embedded page, the page's bridge (commands in,
// answers and events out, always on the GTK main thread), navigation and link policy, and the hooks
// WebKitWebDriver needs.

#include <functional>
#include <memory>
#include <string>

#include "app/app_config.hpp"
#include "lib/dispatch.hpp"
#include "lib/result.hpp"
#include "lib/shell.hpp"
#include "platform/opener.hpp"

namespace quarn {

struct ShellOptions {
    // The backend's entry for page commands; false when the name is unknown.
    std::function<bool(Request)> command_handler;
    // Runs once after the window exists.
    std::function<void(const AppHandle&)> setup_hook;
    // Opens web addresses and shows folders: the links the page asks to open outside the window, and the
    // opener the commands reach through the application handle.
    std::unique_ptr<Opener> opener;
    std::string config_url;    // handed to the page as configUrl
    bool automation = false;   // let WebKitWebDriver drive the window
};

class WindowShell : public Shell {
public:
    // Initialises GTK and the web context. Fails when there is no display or the web view cannot be had.
    static Result<std::shared_ptr<WindowShell>> build(const AppConfig& config, ShellOptions options);
    ~WindowShell() override;

    // Runs the GTK loop until the window is closed or exit() is called; answers the exit code. When the loop
    // is ready it creates the window, serves the page and calls the setup hook; a window that cannot be
    // made is fatal.
    int run();

    void emit(std::string_view event, std::string payload_json) noexcept override;
    void exit(int code) override;
    std::filesystem::path resource_dir() const override;
    Opener* opener() override;

    struct State;

private:
    WindowShell() = default;
    std::unique_ptr<State> state_;
};

}  // namespace quarn
