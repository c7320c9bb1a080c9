#pragma once
// The shell of quarn-ipc: answers and events become JSON lines on standard output, in the order they happen.

#include <cstdio>
#include <mutex>

#include "lib/dispatch.hpp"
#include "lib/shell.hpp"
#include "platform/opener.hpp"

namespace quarn {

// Opens nothing: each request becomes the event line {"event":"opener","payload":{"action":A,"target":T}}
// with A "open_url" or "show_folder", so tests see what the launcher would have opened.
class RecordingOpener : public Opener {
public:
    explicit RecordingOpener(Shell& shell) : shell_(shell) {}
    std::optional<std::string> open_url(const std::string& url) override;
    std::optional<std::string> show_folder(const std::filesystem::path& folder) override;

private:
    Shell& shell_;
};

class HeadlessShell : public Shell {
public:
    explicit HeadlessShell(std::FILE* out) : out_(out), opener_(*this) {}

    void emit(std::string_view event, std::string payload_json) noexcept override;
    void exit(int code) override;
    std::filesystem::path resource_dir() const override;
    Opener* opener() override { return &opener_; }

    // Writes {"id":ID,"ok":VALUE} or {"id":ID,"err":"TEXT"}.
    void answer(const json& id, const Reply& reply);

    // Writes one line as it stands.
    void write_line(const std::string& line);

private:
    std::FILE* out_;
    std::mutex mutex_;
    RecordingOpener opener_;
};

// Serves requests from `in` until it closes and every task has finished, or until {"exit":true}.
// Returns the process exit code.
int run_ipc_host(std::FILE* in, std::FILE* out);

}  // namespace quarn
