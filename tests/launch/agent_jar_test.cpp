#include <gtest/gtest.h>

#include "launcher/launch/agent_jar.hpp"
#include "lib/resource_folder.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The real shells' resource folder when QUARN_RESOURCE_DIR is not set and the executable's path cannot be read.
class ShellWithoutExecutablePath : public test::RecordingShell {
public:
    fs::path resource_dir() const override { return resource_folder_from(std::nullopt, std::nullopt); }
};

class ShellWithResources : public test::RecordingShell {
public:
    explicit ShellWithResources(fs::path dir) : dir_(std::move(dir)) {}
    fs::path resource_dir() const override { return dir_; }

private:
    fs::path dir_;
};

// An isolated data folder, a resource folder and a current folder, restored afterwards.
struct AgentFixture {
    test::TempDir appdata, resources, cwd;
    test::ScopedEnv env{"APPDATA", appdata.path().c_str()};
    fs::path previous_cwd = fs::current_path();
    AppHandle app = std::make_shared<ShellWithResources>(resources.path());
    fs::path target = appdata.path() / ".quarn_launcher" / "tolm" / "Tolm.jar";

    AgentFixture() { fs::current_path(cwd.path()); }
    ~AgentFixture() { fs::current_path(previous_cwd); }
};

TEST(AgentJar, CopiesTheFirstCandidateThatExists) {
    {
        AgentFixture f;
        test::write_file(f.resources / kAgentSourceName, "from resources");
        test::write_file(f.cwd / kAgentSourceName, "from cwd");
        auto path = ensure_agent_jar(f.app);
        ASSERT_TRUE(path.has_value()) << path.error().text;
        EXPECT_EQ(*path, f.target);
        EXPECT_EQ(test::read_file(f.target), "from resources");
        // Only the jar itself is left in tolm: the temporary copy was renamed into place.
        EXPECT_EQ(std::distance(fs::directory_iterator(f.target.parent_path()), fs::directory_iterator()), 1);
    }
    {
        AgentFixture f;
        test::write_file(f.cwd / kAgentSourceName, "from cwd");
        auto path = ensure_agent_jar(f.app);
        ASSERT_TRUE(path.has_value()) << path.error().text;
        EXPECT_EQ(test::read_file(f.target), "from cwd");
    }
}

TEST(AgentJar, AnExistingTargetIsNeverReplaced) {
    AgentFixture f;
    test::write_file(f.resources / kAgentSourceName, "new");
    fs::create_directories(f.target.parent_path());
    test::write_file(f.target, "");
    EXPECT_EQ(ensure_agent_jar(f.app).value(), f.target);
    EXPECT_EQ(test::read_file(f.target), "");

    // Even a folder of that name counts, with no source anywhere.
    AgentFixture g;
    fs::create_directories(g.target);
    EXPECT_EQ(ensure_agent_jar(g.app).value(), g.target);
}

TEST(AgentJar, FailureTexts) {
    {
        AgentFixture f;
        auto path = ensure_agent_jar(f.app);
        ASSERT_FALSE(path.has_value());
        EXPECT_EQ(path.error().text, "Tolm-2.6.3.jar not found. Reinstall the launcher (the agent should be bundled).");
        EXPECT_FALSE(fs::exists(f.target));
    }
    {
        // The first existing candidate cannot be copied (a folder opens, then fails at the first read, when the
        // temporary copy already exists): its error, and the working folder's good copy is not tried.
        AgentFixture f;
        fs::create_directories(f.resources / kAgentSourceName);
        test::write_file(f.cwd / kAgentSourceName, "good");
        auto path = ensure_agent_jar(f.app);
        ASSERT_FALSE(path.has_value());
        EXPECT_EQ(path.error().text, "Failed to extract Tolm agent: Is a directory");
        EXPECT_FALSE(fs::exists(f.target));
        EXPECT_TRUE(fs::is_empty(f.target.parent_path())) << "no partial copy left behind";
    }
    {
        // The working folder is gone and the executable's path cannot be read: both candidates are left out,
        // as missing ones are.
        AgentFixture f;
        fs::remove(f.cwd.path());
        auto path = ensure_agent_jar(std::make_shared<ShellWithoutExecutablePath>());
        ASSERT_FALSE(path.has_value());
        EXPECT_EQ(path.error().text, "Tolm-2.6.3.jar not found. Reinstall the launcher (the agent should be bundled).");
    }
}

}  // namespace
}  // namespace quarn
