#pragma once
// Runs the standalone fake authentication server (tests/fixtures/stack/auth-server.mjs) on 127.0.0.1 for one
// test, and drives its control endpoints: accounts, injected faults, the request log.

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarn::test {

class FakeAuthServer {
public:
    explicit FakeAuthServer(const std::vector<std::string>& switches = {});
    ~FakeAuthServer();
    FakeAuthServer(const FakeAuthServer&) = delete;
    FakeAuthServer& operator=(const FakeAuthServer&) = delete;

    int port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:PORT"

    // An account with one profile; answers {"id","name"} of the profile.
    nlohmann::json add_user(const std::string& username, const std::string& password, const std::string& name);
    // A fault as the server's POST /__fault takes it.
    void fault(const nlohmann::json& fault);
    void clear_faults();
    // The requests seen so far: method, path, headers, body, bodyBase64.
    nlohmann::json log() const;
    void clear_log();

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace quarn::test
