#pragma once
// A private data folder with a quarn-ipc child on it, for the commands the page calls on files and folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data_env.hpp"
#include "ipc_client.hpp"

namespace quarn::test {

struct PageCommands : ::testing::Test {
    DataEnv env;
    IpcClient ipc{env.ipc_env()};
    // The data folder's temp as the page spells it.
    std::string temp = env.data().string() + "\\temp\\";
    std::filesystem::path instance = env.data() / "instances" / "pack";
};

}  // namespace quarn::test
