/*
 * Opens web addresses, an instance folder and the data folder through the application's opener.
 * Each command first decides whether there is anything to open and answers null when there is not;
 * only then does it need an opener. A missing application or opener gives kNoOpener, and the
 * opener's failure text becomes the error.
 */
#include "commands/shell_open.hpp"

#include "lib/data_dir.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/path_rules.hpp"
#include "platform/file_system.hpp"
#include "platform/opener.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoOpener = "this host opens nothing";

Result<void> opened(const std::optional<std::string>& failure) {
    if (failure) return make_error(*failure);
    return {};
}

Opener* opener_of(const AppHandle& app) { return app ? app->opener() : nullptr; }

}  // namespace

Result<void> open_external(AppHandle app, std::string url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return {};
    Opener* opener = opener_of(app);
    if (opener == nullptr) return make_error(kNoOpener);
    return opened(opener->open_url(url));
}

Result<void> open_instance_folder(AppHandle app, std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    auto folder = instance_dir(instance_id);
    if (!path_exists(folder)) return {};
    Opener* opener = opener_of(app);
    if (opener == nullptr) return make_error(kNoOpener);
    return opened(opener->show_folder(folder));
}

Result<void> open_launcher_folder(AppHandle app) {
    auto folder = launcher_data_dir();
    create_folders(folder);
    Opener* opener = opener_of(app);
    if (opener == nullptr) return make_error(kNoOpener);
    return opened(opener->show_folder(folder));
}

}  // namespace quarn
