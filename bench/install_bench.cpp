// Installs from a loopback mirror of a real game version and fetches the same files with
// `curl --parallel --parallel-max 10`, printing both times, both CPU times (user + system) and the requests
// each side made, with the ratios (ours / curl's), from one run; beside them the same for a reference doing the
// same work as ours (quarn_fetch_reference: one thread, one curl multi handle, ten at once, the SHA-1 taken while
// writing, a part file renamed into place):
//   1. a cold install: the Java runtime, the game's and Forge's libraries and the asset objects, at the sizes
//      of the real 1.20.1 documents, the real 1.12 asset index and a real runtime file manifest; then the CPU
//      of the SHA-1 of those bytes alone, which the launcher checks and curl does not;
//   2. the asset stage alone on N small objects;
//   3. a cached second launch over those N objects: the whole launch_minecraft up to the game's start, against
//      its critical path, the work that cannot overlap, each piece timed alone in the launcher's process: the
//      version manifest and document (one libcurl handle in the process, one after the other, each body parsed:
//      the installer runs on the client the document names), the Forge installer run on its own, the part of
//      the asset plan (the index and the check of the cached objects, which start beside the installer) not
//      hidden behind it and the steps after it, every step after the installer (the Forge document, the Forge
//      libraries, the natives, the rest of the asset step, the command line, classpath.txt and the marker
//      file), and the game's start (the same Java started). No tool's own start-up is in it.
// Rounds 1 and 2 run with no delay and with D ms each way through a delaying relay; each figure is the median of
// R interleaved runs. Our side of every round runs in a fresh process, so its time and CPU are the launcher's
// alone, not the mirror's (a process holding the mirror's heap pays for it in every fork and allocation); it
// counts the timed work only, as curl's counts its own run (neither side's clean-up of the files it wrote).
//
//   quarn_install_bench [--objects 3000] [--size 1024] [--delay-ms 20] [--runs 3]

#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_files.hpp"
#include "delay_relay.hpp"
#include "game_mirror.hpp"
#include "java_fixtures.hpp"
#include "launcher/install/assets.hpp"
#include "launcher/install/cache_folders.hpp"
#include "launcher/install/forge_installer.hpp"
#include "launcher/install/libraries.hpp"
#include "launcher/install/game_classpath.hpp"
#include "launcher/install/game_platform.hpp"
#include "launcher/install/install_pipeline.hpp"
#include "launcher/install/json_members.hpp"
#include "launcher/install/natives.hpp"
#include "launcher/install/version_documents.hpp"
#include "launcher/launch/agent_jar.hpp"
#include "launcher/launch/game_start.hpp"
#include "launcher/launch/java_runtime.hpp"
#include "launcher/launch/launch.hpp"
#include "lib/http_client.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/server_addresses.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/sha1.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using namespace quarn;
using quarn::bench::count_files;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Events are built and serialized as in a launch, then dropped.
class DroppingShell : public Shell {
public:
    explicit DroppingShell(fs::path resources = {}) : resources_(std::move(resources)) {}
    void emit(std::string_view, std::string) noexcept override {}
    void exit(int) override {}
    fs::path resource_dir() const override { return resources_; }
    Opener* opener() override { return nullptr; }

private:
    fs::path resources_;
};

// A fresh data folder with the launcher pointed at the mirror (directly or through the relay), its connections
// kept from step to step as a launch keeps them.
struct LauncherSide {
    test::TempDir data;
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    ConnectionPool connections;
    UseConnectionPool reuse{&connections};
    ProgressTrackerPtr tracker =
        std::make_shared<ProgressTracker>(std::make_shared<DroppingShell>(), launch_step_names());

    explicit LauncherSide(const std::map<std::string, std::string>& host_env) {
        env.push_back(std::make_unique<test::ScopedEnv>("APPDATA", data.path().c_str()));
        for (const auto& [name, value] : host_env)
            env.push_back(std::make_unique<test::ScopedEnv>(name.c_str(), value.c_str()));
    }
    fs::path cache() const { return data.path() / ".quarn_launcher/cache"; }
    fs::path java() const { return data.path() / ".quarn_launcher/java"; }

    void libraries(const nlohmann::json& version_document, const nlohmann::json& forge_document) {
        auto game = download_libraries(document_libraries(version_document), kStepGameLibraries, *tracker);
        auto forge = download_libraries(document_libraries(forge_document), kStepForgeLibraries, *tracker);
        if (!game || !forge) std::fprintf(stderr, "a library download failed\n");
    }
    void assets(const nlohmann::json& version_document) { install_assets(version_document, "1.20.1", *tracker); }
};

struct Run {
    double seconds = 0, cpu = 0;
    std::size_t files = 0, requests = 0;
    std::string split;  // where our time went
};

// Runs a fetching command into `out`, which holds one file of its own (the command's list) beside what it
// fetches; answers the seconds, the command's CPU and the files that arrived.
Run timed_fetch(const std::string& command, const fs::path& out, const char* what) {
    const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "%s failed\n", what);
    Run run;
    run.seconds = seconds_since(start);
    run.cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu_before;
    run.files = count_files(out) - 1;
    return run;
}

// One curl run fetching the paths from the base, ten at a time; answers the seconds, its CPU and the files
// that arrived.
Run curl_fetch(const std::string& base, const std::vector<std::string>& paths) {
    test::TempDir out;
    std::string config;
    for (std::size_t i = 0; i < paths.size(); ++i)
        config += fmt::format("url = \"{}{}\"\noutput = \"{}/f{}\"\n", base, paths[i], out.path().string(), i);
    test::write_file(out / "curl.cfg", config);
    return timed_fetch(fmt::format("curl --parallel --parallel-max 10 --no-progress-meter --fail --config '{}'",
                                   (out / "curl.cfg").string()),
                       out.path(), "curl");
}

// The same-work reference fetching the paths from the base into a fresh folder, each checked against the SHA-1
// of the mirror's bytes; answers as curl_fetch does.
Run reference_fetch(test::GameMirror& mirror, const std::string& base, const std::vector<std::string>& paths) {
    test::TempDir out;
    std::string list;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Sha1 sha;
        sha.update(mirror.bytes(paths[i]));
        list += fmt::format("{}{}\t{}/f{}\t{}\n", base, paths[i], out.path().string(), i, sha.hex_digest());
    }
    test::write_file(out / "files.list", list);
    return timed_fetch(fmt::format("'{}' '{}' > /dev/null",
                                   (fs::canonical("/proc/self/exe").parent_path() / "quarn_fetch_reference").string(),
                                   (out / "files.list").string()),
                       out.path(), "the reference fetch");
}

// What our side of a round runs: "cold" (the Java runtime, the libraries, the assets) or "assets".
struct OursJob {
    std::string round;
    std::map<std::string, std::string> host_env;
    nlohmann::json version_document, forge_document;
};

// Our side of a round, timed from inside: its CPU counts the timed work only.
Run run_ours(const OursJob& job) {
    LauncherSide side(job.host_env);
    const auto start = Clock::now();
    const double cpu_start = cpu_seconds(RUSAGE_SELF);
    if (job.round == "assets") {
        side.assets(job.version_document);
        const double seconds = seconds_since(start), cpu = cpu_seconds(RUSAGE_SELF) - cpu_start;
        return Run{seconds, cpu, count_files(side.cache() / "assets/objects"), 0, ""};
    }
    provision_java_runtime(*side.tracker, kStepJava);
    const double java = seconds_since(start);
    side.libraries(job.version_document, job.forge_document);
    const double libraries = seconds_since(start) - java;
    side.assets(job.version_document);
    const double seconds = seconds_since(start);
    const double cpu = cpu_seconds(RUSAGE_SELF) - cpu_start;
    const std::size_t files = count_files(side.java()) - 1 /* the completion marker */ +
                              count_files(side.cache() / "libraries") + count_files(side.cache() / "assets/objects");
    return Run{seconds, cpu, files, 0,
               fmt::format("\n  {:15} quarn: Java {:.3f} s, libraries {:.3f} s, assets {:.3f} s", "", java, libraries,
                           seconds - java - libraries)};
}

// The player of the cached launch rounds.
LaunchParams cached_launch_params(const std::string& java) {
    LaunchParams params;
    params.instance_id = "pack";
    params.java_path = java;
    params.username = "Steve";
    params.access_token = "token-0123456789";
    params.uuid = "0f0e0d0c-0b0a-0908-0706-050403020100";
    return params;
}

// One launch_minecraft of the pack, from its parameters to the game's start (the stand-in game is killed then:
// it is not what is measured), in seconds; a failed launch answers 0.
double launch_once(const nlohmann::json& job) {
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    for (const auto& [name, value] : job["env"].items())
        env.push_back(std::make_unique<test::ScopedEnv>(name.c_str(), value.get<std::string>().c_str()));
    auto app = std::make_shared<DroppingShell>(job["resources"].get<std::string>());
    const auto start = Clock::now();
    auto pid = run_launch(app, cached_launch_params(job["java"]));
    const double seconds = seconds_since(start);
    if (!pid) {
        std::fprintf(stderr, "the launch failed: %s\n", pid.error().text.c_str());
        return 0;
    }
    ::kill(static_cast<pid_t>(*pid), SIGKILL);
    return seconds;
}

// The body of a GET with one libcurl handle (reused, so its connection is), parsed as JSON; null on a failure.
nlohmann::json curl_get_json(CURL* curl, const std::string& url) {
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* into) {
        static_cast<std::string*>(into)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK) return nullptr;
    return nlohmann::json::parse(body, nullptr, false);
}

// The pieces of a cached launch's critical path, each run alone in this process, in seconds: the two requests
// before the installer, the installer's run, the asset plan, the steps after the installer up to the asset step,
// the whole asset step without a plan made ahead, the steps after it, and the game's start.
struct CriticalPieces {
    double requests = 0, forge = 0, plan = 0, before_assets = 0, assets = 0, after_assets = 0, start = 0;
};

CriticalPieces critical_pieces(const nlohmann::json& job) {
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    for (const auto& [name, value] : job["env"].items())
        env.push_back(std::make_unique<test::ScopedEnv>(name.c_str(), value.get<std::string>().c_str()));
    const std::string java = job["java"], game_version = "1.20.1", forge_version = "47.2.0";
    const LaunchParams params = cached_launch_params(java);
    auto app = std::make_shared<DroppingShell>(job["resources"].get<std::string>());
    auto tracker = std::make_shared<ProgressTracker>(app, launch_step_names());
    const GamePlatform& platform = host_game_platform();
    CriticalPieces pieces;

    auto start = Clock::now();
    nlohmann::json document;
    if (CURL* curl = curl_easy_init()) {
        const nlohmann::json manifest = curl_get_json(curl, version_manifest_url());
        auto url = manifest_version_url(manifest, game_version);
        if (url) document = curl_get_json(curl, *url);
        curl_easy_cleanup(curl);
    }
    pieces.requests = seconds_since(start);
    if (!document.is_object()) std::fprintf(stderr, "the requests failed\n");

    ProcessLauncher forge;
    auto command = forge_installer_command(java, forge_installer_path(game_version, forge_version), platform);
    forge.program = command.front();
    forge.args.assign(command.begin() + 1, command.end());
    start = Clock::now();
    auto started = forge.start();
    if (started.process) {
        (void)read_to_end(*started.process->take_stdout());
        started.process->wait();
    }
    pieces.forge = seconds_since(start);

    const json* index = json_member(document, "assetIndex");
    const std::string* index_url = index ? json_string_member(*index, "url") : nullptr;
    start = Clock::now();
    const AssetPlan plan = index_url ? plan_assets(*index_url) : AssetPlan{};
    pieces.plan = seconds_since(start);
    if (!plan.fetched) std::fprintf(stderr, "the asset plan failed\n");

    // The game's libraries are checked before the installer runs, beside nothing it waits for; their paths are
    // the classpath's.
    const auto game_libraries = document_libraries(document);
    auto game_paths = download_libraries(game_libraries, kStepGameLibraries, *tracker);

    start = Clock::now();
    auto forge_document = read_forge_version_document(game_version, forge_version, *tracker);
    if (!forge_document) {
        std::fprintf(stderr, "the Forge document: %s\n", forge_document.error().text.c_str());
        return pieces;
    }
    const auto forge_libraries = document_libraries(*forge_document);
    auto forge_paths = download_libraries(forge_libraries, kStepForgeLibraries, *tracker);
    install_natives(game_libraries, forge_libraries, game_version, *tracker, platform,
                    default_install_services().extract_zip);
    pieces.before_assets = seconds_since(start);

    start = Clock::now();
    std::string asset_index = install_assets(document, game_version, *tracker);
    pieces.assets = seconds_since(start);

    start = Clock::now();
    auto sign_in = check_sign_in(params);
    if (!game_paths || !forge_paths || !sign_in) {
        std::fprintf(stderr, "a step after the installer failed\n");
        return pieces;
    }
    InstalledGame game;
    game.minecraft_version = game_version;
    game.forge_version = forge_version;
    game.instance_dir = instance_dir(params.instance_id);
    game.classpath = installed_classpath(*game_paths, *forge_paths, game_version, forge_version);
    game.natives_dir = natives_folder(game_version);
    game.asset_index = std::move(asset_index);
    game.main_class = forge_main_class(*forge_document);
    game.forge_document = std::move(*forge_document);
    const GameCommand game_command = build_game_command(game, *sign_in, *tracker, platform);
    const auto args = java_arguments(params, platform.slash_form(path_to_text(agent_jar_path())), agent_root(),
                                     game_command);
    prepare_game_folder(game_command.game_dir);
    pieces.after_assets = seconds_since(start);
    if (args.empty()) std::fprintf(stderr, "no command line\n");

    ProcessLauncher java_start;
    java_start.program = java;
    java_start.args = {"-version"};
    start = Clock::now();
    auto game_started = java_start.start();
    pieces.start = seconds_since(start);
    if (game_started.process) {
        ::kill(static_cast<pid_t>(game_started.process->pid()), SIGKILL);
        game_started.process->wait();
    }
    return pieces;
}

// The child's side of run_in_fresh_process: reads the job, runs it, prints what it measured.
int ours_child_main(const char* job_file) {
    const auto job_json = nlohmann::json::parse(test::read_file(job_file));
    if (job_json["round"] == "launch") {
        // A launcher that stays, as the player's does between two launches: one launch per line "launch", the
        // pieces of its critical path per line "critical".
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "critical") {
                const CriticalPieces p = critical_pieces(job_json);
                std::printf("%f %f %f %f %f %f %f\n", p.requests, p.forge, p.plan, p.before_assets, p.assets,
                            p.after_assets, p.start);
            } else {
                std::printf("%f\n", launch_once(job_json));
            }
            std::fflush(stdout);
        }
        return 0;
    }
    OursJob job{job_json["round"], job_json["env"], job_json["version"], job_json["forge"]};
    const Run run = run_ours(job);
    std::printf("%f %f %zu\n%s", run.seconds, run.cpu, run.files, run.split.c_str());
    return 0;
}

// A fresh process of this program running our side of a round (not a fork of this one: the child of a fork
// pays copy-on-write faults on the mirror's heap, which the launcher never pays), fed lines on its input and
// answering on its output.
class OursProcess {
public:
    explicit OursProcess(const nlohmann::json& job) {
        test::write_file(job_file_, job.dump());
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0) return;
        if (::pipe(from_child) != 0) {
            ::close(to_child[0]);
            ::close(to_child[1]);
            return;
        }
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], STDIN_FILENO);
            ::dup2(from_child[1], STDOUT_FILENO);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
            ::execl("/proc/self/exe", "quarn_install_bench", "--ours", job_file_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        to_ = to_child[1];
        from_ = ::fdopen(from_child[0], "r");
    }
    ~OursProcess() {
        end_input();
        if (from_) std::fclose(from_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    OursProcess(const OursProcess&) = delete;
    OursProcess& operator=(const OursProcess&) = delete;

    bool send_line(const std::string& line) {
        const std::string text = line + "\n";
        return to_ >= 0 && ::write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void end_input() {
        if (to_ >= 0) ::close(to_);
        to_ = -1;
    }
    std::FILE* output() { return from_; }

private:
    test::TempDir scratch_;
    fs::path job_file_ = scratch_ / "job.json";
    pid_t pid_ = -1;
    int to_ = -1;
    std::FILE* from_ = nullptr;
};

// Runs our side of a round once and answers what it measured.
Run run_in_fresh_process(const nlohmann::json& job) {
    OursProcess ours(job);
    ours.end_input();
    Run run;
    std::string text;
    char buffer[4096];
    if (std::FILE* out = ours.output())
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    std::size_t line_end = text.find('\n');
    if (line_end == std::string::npos || std::sscanf(text.c_str(), "%lf %lf %zu", &run.seconds, &run.cpu, &run.files) != 3) {
        std::fprintf(stderr, "our run failed\n");
        return run;
    }
    run.split = text.substr(line_end + 1);
    return run;
}

struct Figures {
    Run ours, curl, reference;  // the medians by time
};

Run median_run(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run middle = runs[runs.size() / 2];
    std::vector<double> cpu;
    for (const auto& r : runs) cpu.push_back(r.cpu);
    middle.cpu = median(cpu);
    return middle;
}

// Runs ours, curl's and the reference's one after the other, `runs` times, counting the requests each made, and
// keeps the medians.
Figures compare(int runs, test::GameMirror& mirror, const std::function<Run()>& ours, const std::function<Run()>& curl,
                const std::function<Run()>& reference) {
    std::vector<Run> our_runs, curl_runs, reference_runs;
    for (int i = 0; i < runs; ++i) {
        for (auto [side, runs_of] : {std::pair{&ours, &our_runs}, std::pair{&curl, &curl_runs},
                                     std::pair{&reference, &reference_runs}}) {
            const std::size_t before = mirror.total_requests();
            Run run = (*side)();
            run.requests = mirror.total_requests() - before;
            runs_of->push_back(std::move(run));
        }
    }
    return {median_run(our_runs), median_run(curl_runs), median_run(reference_runs)};
}

void print_row(const char* link, const Figures& f) {
    std::printf("  %-15s quarn %7.3f s   curl %7.3f s   ratio %.2f | CPU quarn %6.3f s   curl %6.3f s   ratio %.2f"
                "   (files: quarn %zu, curl %zu; requests: quarn %zu, curl %zu)\n"
                "  %-15s same-work reference %7.3f s (ratio %.2f), CPU %6.3f s (ratio %.2f)   (files %zu, requests %zu)%s\n",
                link, f.ours.seconds, f.curl.seconds, f.ours.seconds / f.curl.seconds, f.ours.cpu, f.curl.cpu,
                f.ours.cpu / f.curl.cpu, f.ours.files, f.curl.files, f.ours.requests, f.curl.requests, "",
                f.reference.seconds, f.ours.seconds / f.reference.seconds, f.reference.cpu, f.ours.cpu / f.reference.cpu,
                f.reference.files, f.reference.requests, f.ours.split.c_str());
}

// Compares our run (from a fresh data folder, timing itself) with curl fetching the paths, first with the mirror
// served directly, then through a relay with the delay.
std::vector<Figures> compare_on_each_link(test::GameMirror& mirror, int delay_ms, int runs,
                                          const std::vector<std::string>& paths, const std::string& round) {
    std::vector<Figures> figures;
    for (int delay : {0, delay_ms}) {
        std::unique_ptr<bench::DelayRelay> relay;
        if (delay > 0) {
            relay = std::make_unique<bench::DelayRelay>(mirror.port(), std::chrono::milliseconds(delay));
            mirror.advertise_base(relay->base_url());
        }
        const std::string base = relay ? relay->base_url() : mirror.base_url();
        auto f = compare(
            runs, mirror,
            [&] {
                return run_in_fresh_process({{"round", round},
                                             {"env", mirror.host_env()},
                                             {"version", mirror.version_document()},
                                             {"forge", mirror.forge_document()}});
            },
            [&] { return curl_fetch(base, paths); }, [&] { return reference_fetch(mirror, base, paths); });
        print_row(delay == 0 ? "no delay" : fmt::format("{} ms each way", delay).c_str(), f);
        figures.push_back(f);
        mirror.advertise_base("");
        if (delay_ms <= 0) break;
    }
    return figures;
}

void cold_install(int delay_ms, int runs) {
    test::GameMirror::Options options;
    options.real_library_sizes = true;
    options.asset_index_fixture = "mojang-asset-index-1.12.json";
    options.java_runtime_fixture = "mojang-java-runtime-file-manifest-jre-legacy-linux-x64-8u202.json";
    test::GameMirror mirror(options);
    std::vector<std::string> paths = mirror.runtime_file_paths();
    const std::size_t runtime = paths.size(), libraries = mirror.library_file_paths().size();
    for (const auto& path : mirror.library_file_paths()) paths.push_back(path);
    const auto objects = mirror.asset_object_paths();
    paths.insert(paths.end(), objects.begin(), objects.end());
    double bytes = 0;
    for (const auto& path : paths) bytes += static_cast<double>(mirror.bytes(path).size());
    std::printf("cold install: %zu files, %.1f MB (%zu Java runtime files, %zu libraries, %zu asset objects), median of %d:\n",
                paths.size(), bytes / 1e6, runtime, libraries, objects.size(), runs);

    const auto figures = compare_on_each_link(mirror, delay_ms, runs, paths, "cold");

    // What curl leaves out: the launcher checks the SHA-1 of every byte it keeps.
    double sha1_cpu = 0;
    for (const auto& path : paths) {
        const std::string bytes_of_path = mirror.bytes(path);  // the copy is not what is measured
        const double cpu_start = cpu_seconds(RUSAGE_THREAD);
        Sha1 sha;
        sha.update(bytes_of_path);
        (void)sha.hex_digest();
        sha1_cpu += cpu_seconds(RUSAGE_THREAD) - cpu_start;
    }
    std::printf("  SHA-1 of the same bytes alone: %.3f s of CPU; CPU quarn / (curl + that):", sha1_cpu);
    for (const auto& f : figures) std::printf(" %.2f", f.ours.cpu / (f.curl.cpu + sha1_cpu));
    std::printf("; CPU quarn / the same-work reference:");
    for (const auto& f : figures) std::printf(" %.2f", f.ours.cpu / f.reference.cpu);
    std::printf("\n");
}

void asset_stage(std::size_t objects, std::size_t size, int delay_ms, int runs) {
    test::GameMirror::Options options;
    options.asset_objects = objects;
    options.asset_object_size = size;
    test::GameMirror mirror(options);
    const auto paths = mirror.asset_object_paths();
    std::printf("asset stage alone: %zu objects of %zu bytes, median of %d:\n", objects, size, runs);
    (void)compare_on_each_link(mirror, delay_ms, runs, paths, "assets");
}

// A second launch of an installed pack whose files are all cached: launch_minecraft from its parameters to the
// game's start, against its critical path (the pieces of critical_pieces, timed alone in the same launcher
// process after each launch).
void cached_launch(std::size_t objects, int runs) {
    test::GameMirror::Options options;
    options.asset_objects = objects;
    test::GameMirror mirror(options);
    LauncherSide side(mirror.host_env());
    test::TempDir resources;
    fs::copy_file(test::fake_agent_jar(), resources / "Tolm-2.6.3.jar");
    const fs::path instance = instance_dir("pack");
    test::write_file(instance / "mmc-pack.json",
                     R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},)"
                     R"({"uid":"net.minecraftforge","version":"47.2.0"}],"formatVersion":1})");
    fs::create_directories(instance / "minecraft");
    const LaunchParams params = cached_launch_params(test::jdk_java().string());
    // The launches run in a launcher process of their own that lives through all of them, as the player's
    // does, not in this one with the mirror's heap.
    auto job_env = mirror.host_env();
    job_env["APPDATA"] = side.data.path().string();
    const nlohmann::json job{{"round", "launch"}, {"env", job_env}, {"resources", resources.path().string()},
                             {"java", *params.java_path}};
    OursProcess launcher(job);
    auto launch = [&]() -> std::optional<double> {
        double seconds = 0;
        if (!launcher.send_line("launch") || !launcher.output() || std::fscanf(launcher.output(), "%lf", &seconds) != 1 ||
            seconds <= 0)
            return std::nullopt;
        return seconds;
    };
    if (!launch()) return;  // the first launch installs everything

    std::vector<double> ours, requests, forge, asset_wait, after, start, reference;
    std::size_t request_count = 0;
    for (int i = 0; i < runs; ++i) {
        const std::size_t before = mirror.total_requests();
        auto seconds = launch();
        if (!seconds) return;
        ours.push_back(*seconds);
        request_count = mirror.total_requests() - before;

        CriticalPieces p;
        if (!launcher.send_line("critical") ||
            std::fscanf(launcher.output(), "%lf %lf %lf %lf %lf %lf %lf", &p.requests, &p.forge, &p.plan,
                        &p.before_assets, &p.assets, &p.after_assets, &p.start) != 7)
            return;
        // The plan starts beside the installer; the asset step waits for what is left of it after the installer
        // and the steps before it, then does the rest of its work (its time without a plan ahead, less the plan).
        const double wait = std::max(0.0, p.plan - p.forge - p.before_assets);
        const double serial_after = p.before_assets + wait + std::max(0.0, p.assets - p.plan) + p.after_assets;
        requests.push_back(p.requests);
        forge.push_back(p.forge);
        asset_wait.push_back(wait);
        after.push_back(serial_after);
        start.push_back(p.start);
        reference.push_back(p.requests + p.forge + serial_after + p.start);
    }
    std::printf("cached second launch (%zu objects): launch_minecraft to the game's start %.3f s, %zu request(s)\n"
                "  against its critical path %.3f s (each piece alone in the launcher's process): the version manifest "
                "and document (one libcurl handle, one after the other) %.3f s, the Forge run alone %.3f s, every step "
                "after it %.3f s (of it the asset plan's wait %.3f s), the game's start (the same Java started) %.3f s; "
                "ratio %.2f\n",
                objects, median(ours), request_count, median(reference), median(requests), median(forge), median(after),
                median(asset_wait), median(start), median(ours) / median(reference));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--ours") return ours_child_main(argv[2]);
    std::size_t objects = 3000, size = 1024;
    int delay_ms = 20, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--objects") objects = std::stoul(argv[i + 1]);
        else if (flag == "--size") size = std::stoul(argv[i + 1]);
        else if (flag == "--delay-ms") delay_ms = std::stoi(argv[i + 1]);
        else if (flag == "--runs") runs = std::max(1, std::stoi(argv[i + 1]));
    }
    cold_install(delay_ms, runs);
    asset_stage(objects, size, delay_ms, runs);
    cached_launch(objects, runs);
    return 0;
}
