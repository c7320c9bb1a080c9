#include "app/test_commands.hpp"

#include <array>
#include <chrono>
#include <thread>

namespace quarn {

namespace {

// {"event": name, "payloads": [...]}: emits each payload in order from the task's thread, then answers
// the number emitted.
Reply test_emit(const Request& r) {
    auto event = lookup_arg(r, "event");
    auto payloads = lookup_arg(r, "payloads");
    if (!event || !event->is_string() || !payloads || !payloads->is_array())
        return Reply::failure("test_emit needs {event, payloads}");
    for (const auto& p : *payloads) r.app->emit(event->get<std::string>(), to_json_text(p));
    return Reply::success(std::to_string(payloads->size()));
}

// {"ms": n}: holds the task for n milliseconds (at most 10 s), then answers n.
Reply test_sleep(const Request& r) {
    auto ms = lookup_arg(r, "ms");
    if (!ms || !ms->is_number_unsigned() || ms->get<std::uint64_t>() > 10'000)
        return Reply::failure("test_sleep needs {ms} up to 10000");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms->get<std::uint64_t>()));
    return Reply::success(std::to_string(ms->get<std::uint64_t>()));
}

// {"code": n}: ends the application with that code from the task's thread, as the self-update does.
Reply test_exit(const Request& r) {
    auto code = lookup_arg(r, "code");
    if (!code || !code->is_number_integer()) return Reply::failure("test_exit needs {code}");
    r.app->exit(code->get<int>());
    return Reply::success("null");
}

const std::array kTestCommands = {
    CommandRow{"test_emit", Mode::async, test_emit},
    CommandRow{"test_sleep", Mode::async, test_sleep},
    CommandRow{"test_exit", Mode::async, test_exit},
};

}  // namespace

std::span<const CommandRow> test_command_table() { return kTestCommands; }

}  // namespace quarn
