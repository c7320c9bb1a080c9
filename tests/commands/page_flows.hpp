#pragma once
// The page's pack flows (ui/src/features/packs/packFlows.ts), command by command, for tests that drive the
// real backend through quarn-ipc: the same commands in the same order, the same retry rule.

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc_client.hpp"

namespace quarn::test {

enum class UpdateKind { automatic, selective, clean };
// What the player runs from the pack's page.
enum class Flow { automatic, selective, clean, install, reinstall, remove };

inline const char* flow_name(Flow flow) {
    switch (flow) {
        case Flow::automatic: return "automatic update";
        case Flow::selective: return "selective update";
        case Flow::clean: return "clean update";
        case Flow::install: return "install";
        case Flow::reinstall: return "reinstall";
        case Flow::remove: return "delete";
    }
    return "?";
}

constexpr const char* kRetriesExhausted = "Не удалось скачать и распаковать сборку после повторных попыток";
// The text a step answers when the backend ended before its answer.
constexpr const char* kBackendEnded = "the backend ended";

struct PageFlows {
    IpcClient& ipc;
    std::string url;
    std::string version = "2";
    std::string pack = "pack";
    std::vector<std::string> selected = {"saves", "options.txt"};
    std::chrono::milliseconds patience = std::chrono::seconds(120);
    std::function<void(const std::string& cmd)> before;       // sees each command before it is sent
    std::function<bool(const std::string& cmd, int id)> at;  // sees it as it is sent; true: it ended the backend
    bool killed = false;  // the backend ended, by `at` or on its own
    std::string last;     // the last command sent
    std::string failed_at;  // the first command that failed or was cut by the backend's end
    std::vector<std::string> sent;
    std::string dest_path, zip_path;

    // The failure's text, none on success.
    std::optional<std::string> step(const std::string& cmd, const nlohmann::json& args, nlohmann::json* ok = nullptr) {
        if (killed) return kBackendEnded;
        if (before) before(cmd);
        last = cmd;
        sent.push_back(cmd);
        auto ended = [&] {
            killed = true;
            if (failed_at.empty()) failed_at = cmd;
            return kBackendEnded;
        };
        int id = 0;
        try {
            id = ipc.send(cmd, args);
        } catch (const std::runtime_error&) {
            return ended();  // `before` ended it
        }
        if (at && at(cmd, id)) return ended();
        nlohmann::json answer;
        try {
            answer = ipc.wait_answer(id, patience);
        } catch (const std::runtime_error&) {
            return ended();
        }
        if (answer.contains("err")) {
            if (failed_at.empty()) failed_at = cmd;
            return answer["err"].get<std::string>();
        }
        if (ok) *ok = answer["ok"];
        return std::nullopt;
    }

    std::optional<std::string> fetch() {
        nlohmann::json saved;
        if (auto failed = step("download_file", {{"url", url}, {"destPath", dest_path}}, &saved)) return failed;
        zip_path = saved.is_string() ? saved.get<std::string>() : dest_path;
        return std::nullopt;
    }

    std::optional<std::string> download() {
        nlohmann::json dir;
        if (auto failed = step("get_launcher_dir", nlohmann::json::object(), &dir)) return failed;
        dest_path = dir.get<std::string>() + "\\temp\\" + pack + ".zip";
        return fetch();
    }

    // Only a damaged archive is downloaded again, at most four downloads in all; every other failure ends
    // the flow at once.
    std::optional<std::string> extract() {
        for (int counter = 3;; --counter) {
            auto failed = step("extract_zip", {{"zipPath", zip_path}, {"instanceId", pack}});
            if (!failed || killed || !is_damaged_archive(*failed)) return failed;
            if (auto refused = step("delete_file", {{"path", dest_path}})) return refused;
            if (counter <= 0) return kRetriesExhausted;
            if (auto refused = fetch()) return refused;
        }
    }

    // What comes after the download; a failure there removes the archive (that failure ignored).
    std::optional<std::string> after_download(const std::function<std::optional<std::string>()>& rest) {
        auto failed = rest();
        if (failed && !killed) step("delete_file", {{"path", dest_path}});
        return failed;
    }

    std::optional<std::string> record_version() {
        return step("set_installed_version", {{"instanceId", pack}, {"version", version}});
    }

    std::optional<std::string> install() {
        if (auto failed = download()) return failed;
        return after_download([&]() -> std::optional<std::string> {
            if (auto failed = extract()) return failed;
            return record_version();
        });
    }

    // The archive comes whole before the pack is deleted, so a failed download leaves the pack as it was.
    std::optional<std::string> reinstall() {
        if (auto failed = download()) return failed;
        return after_download([&]() -> std::optional<std::string> {
            // A failed delete ends it: the new version unpacked over the old one would leave old mods beside it.
            if (auto failed = step("delete_instance", {{"instanceId", pack}})) return failed;
            if (auto failed = extract()) return failed;
            return record_version();
        });
    }

    std::optional<std::string> update(UpdateKind kind) {
        if (auto failed = download()) return failed;
        return after_download([&]() -> std::optional<std::string> {
            std::optional<std::string> failed;
            if (kind == UpdateKind::automatic) failed = step("backup_instance", {{"instanceId", pack}});
            if (kind == UpdateKind::selective) failed = step("backup_selected", {{"instanceId", pack}, {"items", selected}});
            if (failed) return failed;
            if ((failed = step("delete_instance", {{"instanceId", pack}}))) return failed;
            if ((failed = extract())) return failed;
            return record_version();
        });
    }

    std::optional<std::string> remove() { return step("delete_instance", {{"instanceId", pack}}); }

    std::optional<std::string> run(Flow flow) {
        switch (flow) {
            case Flow::automatic: return update(UpdateKind::automatic);
            case Flow::selective: return update(UpdateKind::selective);
            case Flow::clean: return update(UpdateKind::clean);
            case Flow::install: return install();
            case Flow::reinstall: return reinstall();
            case Flow::remove: return remove();
        }
        return "no such flow";
    }

    // The reasons libzip gives for an archive it cannot read: the only failures a new download can mend.
    static bool is_damaged_archive(const std::string& text) {
        static const char* const kDamaged[] = {"Not a zip archive",       "Zip archive inconsistent",
                                               "CRC error",               "Premature end of file",
                                               "Compressed data invalid", "Zlib error",
                                               "Multi-disk zip archives not supported"};
        if (!text.starts_with("Failed to extract ZIP: ")) return false;
        return std::any_of(std::begin(kDamaged), std::end(kDamaged),
                           [&](const char* reason) { return text.find(reason) != std::string::npos; });
    }
};

}  // namespace quarn::test
