#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "app/command_table.hpp"
#include "app/embedded_page.hpp"
#include "app/gtk/window_shell.hpp"
#include "app/startup.hpp"
#include "commands/download.hpp"
#include "launcher/launch/agent_jar.hpp"
#include "lib/server_addresses.hpp"
#include "lib/tasks.hpp"
#include "platform/opener.hpp"

namespace quarn {

namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message, int code) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    ::_exit(code);
}

// Runs build_app_config on its own thread with an 8 MiB stack and waits for it.
AppConfig build_config_on_thread() {
    struct Job {
        std::optional<AppConfig> config;
        bool failed = false;
    } job;
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kConfigThreadStack) != 0 ||
        pthread_create(
            &thread, &attr,
            [](void* data) -> void* {
                auto* j = static_cast<Job*>(data);
                pthread_setname_np(pthread_self(), "context-builder");
                try {
                    j->config = build_app_config();
                } catch (...) {
                    j->failed = true;
                }
                return nullptr;
            },
            &job) != 0)
        fatal("unable to create thread with 8MiB stack", 101);
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    if (job.failed || !job.config) fatal("the generated context failed during creation", 101);
    return *job.config;
}

// The launcher's commands, and the extra rows of a test build.
bool handle_command(std::span<const CommandRow> extra, Request request) {
    for (const auto& row : extra)
        if (row.name == request.command) return dispatch_with(extra, std::move(request));
    return dispatch_command(std::move(request));
}

}  // namespace

AppConfig build_app_config() { return generate_context(embedded_page_files(), window_icon_png()); }

// A missing or uncopyable agent is silent here: the launch reports it when it needs the jar. The first start
// copies it, which would hold up the page's first files on this thread.
void on_app_setup(const AppHandle& app) {
    spawn_task([app] {
        remove_stale_downloads();
        (void)ensure_agent_jar(app);
    });
}

void run_application(int argc, char** argv, std::span<const CommandRow> extra_commands) {
    ShellOptions options;
    options.opener = make_system_opener();
    options.setup_hook = on_app_setup;
    options.command_handler = [extra_commands](Request request) {
        return handle_command(extra_commands, std::move(request));
    };
    options.config_url = remote_config_url();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;

    AppConfig config = build_config_on_thread();

    auto shell = WindowShell::build(config, std::move(options));
    if (!shell) fatal("error while running the application: " + shell.error().text, 101);

    int code = (*shell)->run();
    // Tasks still running are not waited for.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

}  // namespace quarn
