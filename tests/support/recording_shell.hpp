#pragma once
// A Shell for in-process tests: keeps every emitted event in order; can be told to fail its deliveries.

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/shell.hpp"

namespace quarn::test {

class RecordingShell : public Shell {
public:
    struct Event {
        std::string name;
        std::string payload;  // the JSON text as emitted
        nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(payload); }
    };

    void emit(std::string_view event, std::string payload_json) noexcept override {
        std::lock_guard lock(mutex_);
        if (fail_) return;  // a failed delivery is dropped, as the real shells drop it
        events_.push_back(Event{std::string(event), std::move(payload_json)});
    }
    void exit(int) override {}
    std::filesystem::path resource_dir() const override { return {}; }
    Opener* opener() override { return nullptr; }

    void fail_deliveries(bool fail) {
        std::lock_guard lock(mutex_);
        fail_ = fail;
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<Event> events(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<Event> out;
        for (const auto& e : events_)
            if (e.name == name) out.push_back(e);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    bool fail_ = false;
};

}  // namespace quarn::test
