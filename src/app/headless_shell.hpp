#pragma once
// The shell of quarn-ipc: answers and events become JSON lines on standard output, in the order they happen.

#include <cstdio>
#include <mutex>

#include "lib/dispatch.hpp"
#include "lib/shell.hpp"

namespace quarn {

class HeadlessShell : public Shell {
public:
    explicit HeadlessShell(std::FILE* out) : out_(out) {}

    void emit(std::string_view event, std::string payload_json) override;
    void exit(int code) override;
    std::filesystem::path resource_dir() const override;
    Opener* opener() override { return nullptr; }

    // Writes {"id":ID,"ok":VALUE} or {"id":ID,"err":"TEXT"}.
    void answer(const json& id, const Reply& reply);

    // Writes one line as it stands.
    void write_line(const std::string& line);

private:
    std::FILE* out_;
    std::mutex mutex_;
};

// Serves requests from `in` until it closes and every task has finished, or until {"exit":true}.
// Returns the process exit code.
int run_ipc_host(std::FILE* in, std::FILE* out);

}  // namespace quarn
