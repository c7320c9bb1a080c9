#include "commands/backups.hpp"

#include <gtest/gtest.h>

#include "commands/extract.hpp"
#include "commands/instances.hpp"
#include "commands/launch_command.hpp"
#include "lib/pack_state.hpp"
#include "data_env.hpp"
#include "recording_shell.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Every file below the folder with its contents, as "relative/path=contents" lines in sorted order.
std::string tree(const fs::path& folder) {
    std::vector<std::string> lines;
    if (!fs::exists(folder)) return "(none)";
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        auto rel = fs::relative(e.path(), folder).string();
        lines.push_back(e.is_directory() ? rel + "/" : rel + "=" + read_file(e.path()));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

struct Backups : ::testing::Test {
    test::DataEnv env;
    fs::path game = env.data() / "instances" / "pack" / "minecraft";
    fs::path backup = env.data() / "backups" / "pack";

    void SetUp() override {
        write_file(env.data() / "instances" / "pack" / "mmc-pack.json", "{}");
        write_file(game / "mmc-pack.json", "{}");
        write_file(game / "mods" / "a.jar", "jar");
        write_file(game / "Mods" / "b.txt", "b");
        write_file(game / "saves" / "World1" / "level.dat", "w1");
        write_file(game / "options.txt", "opts");
    }
};

TEST_F(Backups, EveryBackupIsTakenAfreshFromTheGameFolder) {
    EXPECT_EQ(*backup_instance("pack"), 3u);
    EXPECT_EQ(tree(backup), "Mods/\nMods/b.txt=b\noptions.txt=opts\nsaves/\nsaves/World1/\nsaves/World1/level.dat=w1\n");
    // the player plays on; the next backup holds what they have now, and nothing of the last one
    fs::remove_all(game / "Mods");
    write_file(game / "options.txt", "fov:100");
    write_file(game / "screenshots" / "a.png", "png");
    EXPECT_EQ(*backup_instance("pack"), 3u);
    EXPECT_EQ(tree(backup), "options.txt=fov:100\nsaves/\nsaves/World1/\nsaves/World1/level.dat=w1\nscreenshots/\n"
                            "screenshots/a.png=png\n");
    EXPECT_EQ(*backup_selected("pack", {"options.txt"}), 1u);
    EXPECT_EQ(tree(backup), "options.txt=fov:100\n");
    EXPECT_FALSE(fs::exists(env.data() / "backups-staging" / "pack"));
}

TEST_F(Backups, WithoutAGameFolderTheOldBackupStays) {
    write_file(backup / "old.txt", "old");
    fs::remove_all(env.data() / "instances" / "pack");
    EXPECT_EQ(*backup_instance("pack"), 0u);
    EXPECT_EQ(*backup_selected("pack", {"saves"}), 0u);
    EXPECT_EQ(tree(backup), "old.txt=old\n");
}

TEST_F(Backups, AFailedBackupKeepsThePreviousOne) {
    write_file(backup / "old.txt", "old");
    // a dangling link in the game folder cannot be copied: the backup fails part way
    fs::create_symlink(game / "gone", game / "zzz-broken");
    auto result = backup_instance("pack");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "No such file or directory");
    EXPECT_EQ(tree(backup), "old.txt=old\n");
    EXPECT_FALSE(fs::exists(env.data() / "backups-staging" / "pack"));

    fs::remove(game / "zzz-broken");
    fs::create_symlink(game / "gone", game / "saves" / "broken");
    auto selected = backup_selected("pack", {"options.txt", "saves"});
    ASSERT_FALSE(selected.has_value());
    EXPECT_EQ(tree(backup), "old.txt=old\n");
}

TEST_F(Backups, SelectedCopiesTheNamedEntriesInOrder) {
    write_file(backup / "old.txt", "old");
    EXPECT_EQ(*backup_selected("pack", {"saves", "mods", "mmc-pack.json", "missing", "options.txt", "options.txt"}), 3u);
    EXPECT_EQ(tree(backup), "options.txt=opts\nsaves/\nsaves/World1/\nsaves/World1/level.dat=w1\n");
    ASSERT_EQ(*restore_backup("pack"), 2u);
    EXPECT_EQ(*backup_selected("pack", {}), 0u);
    EXPECT_EQ(tree(backup), "");
}

TEST_F(Backups, RefusesNamesBeforeTouchingAnything) {
    write_file(backup / "old.txt", "old");
    EXPECT_EQ(backup_instance("..").error().text, "invalid instance id: ..");
    EXPECT_EQ(restore_backup("a\\b").error().text, "invalid instance id: a\\b");
    EXPECT_EQ(backup_selected("pack", {"saves", "../../etc"}).error().text, "invalid item name: ../../etc");
    EXPECT_EQ(backup_selected("pack", {"C:"}).error().text, "invalid item name: C:");
    EXPECT_EQ(tree(backup), "old.txt=old\n");
}

TEST_F(Backups, RestoreMergesIntoTheNewGameFolder) {
    EXPECT_EQ(*restore_backup("pack"), 0u);  // no backup yet
    ASSERT_EQ(*backup_instance("pack"), 3u);
    write_file(backup / "mods" / "hand-made.jar", "x");  // never restored

    // a reinstall: the new version's game folder has its own files
    fs::remove_all(env.data() / "instances" / "pack");
    write_file(game / "options.txt", "new defaults");
    write_file(game / "saves" / "World2" / "level.dat", "w2");
    write_file(game / "mods" / "new.jar", "new");

    EXPECT_EQ(*restore_backup("pack"), 3u);
    EXPECT_EQ(tree(game), "Mods/\nMods/b.txt=b\nmods/\nmods/new.jar=new\noptions.txt=opts\nsaves/\nsaves/World1/\n"
                          "saves/World1/level.dat=w1\nsaves/World2/\nsaves/World2/level.dat=w2\n");
    EXPECT_TRUE(fs::exists(backup / "options.txt"));  // the backup stays
}

TEST_F(Backups, TheSwapAnswersItsRealCauseAndNoLeftoverBlocksIt) {
    // leftovers of swaps killed half way, a read-only file among them, and one of an older layout
    write_file(env.data() / "backups-retired" / "pack" / "saves" / "old.dat", "old");
    fs::permissions(env.data() / "backups-retired" / "pack" / "saves" / "old.dat", fs::perms::owner_read);
    write_file(env.data() / "backups-staging" / "pack.old" / "x", "x");
    write_file(backup / "previous.txt", "previous");
    ASSERT_EQ(*backup_instance("pack"), 3u);
    EXPECT_EQ(tree(backup), "Mods/\nMods/b.txt=b\noptions.txt=opts\nsaves/\nsaves/World1/\nsaves/World1/level.dat=w1\n");
    EXPECT_FALSE(fs::exists(env.data() / "backups-retired" / "pack"));
    ASSERT_EQ(*restore_backup("pack"), 3u);

    // the previous backup cannot step aside: the answer names why, and the previous backup stays
    std::string previous = tree(backup);
    fs::remove(env.data() / "backups-retired");
    write_file(env.data() / "backups-retired", "a file where the folder belongs");
    auto blocked = backup_instance("pack");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().text, "Not a directory");
    EXPECT_EQ(tree(backup), previous);
    EXPECT_FALSE(fs::exists(env.data() / "backups-staging" / "pack"));

    // a swap killed between its two renames: the previous backup is put back before anything else
    fs::remove(env.data() / "backups-retired");
    fs::create_directories(env.data() / "backups-retired");
    fs::rename(backup, env.data() / "backups-retired" / "pack");
    EXPECT_EQ(*restore_backup("pack"), 3u);
    EXPECT_EQ(read_file(game / "options.txt"), "opts");
    EXPECT_EQ(tree(backup), previous);
}

TEST_F(Backups, RestoreWithoutAGameFolderCreatesIt) {
    ASSERT_EQ(*backup_instance("pack"), 3u);
    fs::remove_all(env.data() / "instances" / "pack");
    EXPECT_EQ(*restore_backup("pack"), 3u);
    // without a minecraft folder the instance folder is the game folder
    EXPECT_EQ(read_file(env.data() / "instances" / "pack" / "options.txt"), "opts");
}

// The page's update steps run in this process against archives already downloaded: a backup, the delete,
// the extraction (which restores what is owed), and the flows that may follow a failure.
struct UpdateSteps : Backups {
    fs::path archive = env.data() / "temp" / "pack.zip";
    const std::string version_two_game = "mods/\nmods/new.jar=new\noptions.txt=new defaults\n";

    void download(const std::vector<test::ZipEntry>& entries = {{"mmc-pack.json", "{}"},
                                                                 {"minecraft/options.txt", "new defaults"},
                                                                 {"minecraft/mods/new.jar", "new"}}) {
        test::make_zip(archive, entries);
    }
    Result<std::string> extract() { return extract_zip(archive.string(), "pack"); }
    bool installed() { return get_instance_info("pack")->installed; }
    // An extraction that stops part way, with the new version's options.txt already out.
    void extract_cut_short() {
        download({{"minecraft/options.txt", "new defaults"}, {"../evil.txt", "x"}});
        ASSERT_EQ(extract().error().text, "Failed to extract ZIP: unsafe zip entry path");
        ASSERT_FALSE(installed());
    }
    // A clean update or a reinstall: delete, then the new version with nothing restored.
    void install_keeping_nothing() {
        ASSERT_TRUE(delete_instance("pack").has_value());
        download();
        ASSERT_TRUE(extract().has_value());
        EXPECT_TRUE(installed());
        EXPECT_EQ(tree(game), version_two_game);
    }
};

TEST_F(UpdateSteps, AnUpdateCutAfterItsDeleteKeepsItsBackupUntilAnInstallRestoresIt) {
    ASSERT_EQ(*backup_instance("pack"), 3u);
    std::string saved = tree(backup);
    ASSERT_TRUE(delete_instance("pack").has_value());
    extract_cut_short();
    // the update run again backs up nothing of the half pack: the owed backup is kept and answered
    EXPECT_EQ(*backup_instance("pack"), 3u);
    EXPECT_EQ(*backup_selected("pack", {"options.txt"}), 3u);
    EXPECT_EQ(tree(backup), saved);

    // an install (the page reloaded in between): the backup is back before the pack counts as installed
    download();
    ASSERT_TRUE(extract().has_value());
    EXPECT_TRUE(installed());
    EXPECT_EQ(read_file(game / "options.txt"), "opts");
    EXPECT_EQ(read_file(game / "saves" / "World1" / "level.dat"), "w1");
    EXPECT_FALSE(fs::exists(archive));

    // owed no more: what the player does next is what the next backup holds
    write_file(game / "options.txt", "fov:100");
    EXPECT_EQ(*backup_selected("pack", {"options.txt"}), 1u);
    EXPECT_EQ(tree(backup), "options.txt=fov:100\n");
}

TEST_F(UpdateSteps, AnOwedMarkLeftBesideAWholeInstanceIsStale) {
    // as a launcher that marked every backup until restored leaves it
    write_file(backup / "options.txt", "old");
    write_file(env.data() / "backups-unrestored" / "pack", "");
    write_file(game / "options.txt", "fov:100");
    EXPECT_EQ(*backup_instance("pack"), 3u);
    EXPECT_EQ(read_file(backup / "options.txt"), "fov:100");
}

TEST_F(UpdateSteps, AReinstallAfterAFailedUpdateRestoresWhatIsOwedAndACleanUpdateNothingOlder) {
    // a reinstall after an update cut at its extraction: the player's files come back all the same
    ASSERT_EQ(*backup_instance("pack"), 3u);
    ASSERT_TRUE(delete_instance("pack").has_value());
    extract_cut_short();
    ASSERT_TRUE(delete_instance("pack").has_value());
    download();
    ASSERT_TRUE(extract().has_value());
    EXPECT_TRUE(installed());
    EXPECT_EQ(read_file(game / "options.txt"), "opts");
    EXPECT_EQ(read_file(game / "saves" / "World1" / "level.dat"), "w1");

    // a clean update after an update whose backup failed: the older backup is not brought back
    write_file(game / "options.txt", "fov:100");
    fs::create_symlink(game / "gone", game / "zzz-broken");
    ASSERT_FALSE(backup_instance("pack").has_value());
    install_keeping_nothing();
    EXPECT_EQ(read_file(backup / "options.txt"), "opts");  // the backup's folder stays, unused
}

TEST_F(UpdateSteps, ABackupOfAFlowThatDiedBeforeItsDeleteIsNotOwedToTheNextOne) {
    // the record as a launcher killed right after its backup leaves it: current, for a process now gone
    ASSERT_EQ(*backup_instance("pack"), 3u);
    auto record = env.data() / "instances-state" / "pack";
    auto text = read_file(record);
    auto stamp_at = text.find(this_process_stamp());
    ASSERT_NE(stamp_at, std::string::npos) << text;
    write_file(record, text.replace(stamp_at, this_process_stamp().size(), std::string(32, '0')));
    // a clean update or a reinstall now keeps nothing
    install_keeping_nothing();
}

TEST_F(UpdateSteps, ALaunchAfterTheBackupLeavesADeleteNothingToKeep) {
    // the backup of the update that deletes next comes back
    ASSERT_EQ(*backup_instance("pack"), 3u);
    ASSERT_TRUE(delete_instance("pack").has_value());
    download();
    ASSERT_TRUE(extract().has_value());
    EXPECT_EQ(read_file(game / "options.txt"), "opts");

    // with a launch between them the backup holds less than the game folder may: a delete keeps nothing
    ASSERT_EQ(*backup_instance("pack"), 3u);
    auto shell = std::make_shared<test::RecordingShell>();
    LaunchParams signed_out{"pack"};
    EXPECT_EQ(launch_minecraft(shell, signed_out).error().text, kNotSignedIn);
    install_keeping_nothing();
}

TEST_F(UpdateSteps, ThePlayersCopyWinsWhereTheArchiveShipsAFileOrAFolderOfTheSameName) {
    // the new version has a file where the backup has the folder saves, and a folder where it has options.txt
    ASSERT_EQ(*backup_instance("pack"), 3u);
    ASSERT_TRUE(delete_instance("pack").has_value());
    download({{"minecraft/options.txt/x.txt", "a folder"}, {"minecraft/saves", "a file"}, {"minecraft/mods/new.jar", "new"}});
    ASSERT_TRUE(extract().has_value()) << extract().error().text;
    EXPECT_TRUE(installed());
    EXPECT_EQ(tree(game), "Mods/\nMods/b.txt=b\nmods/\nmods/new.jar=new\noptions.txt=opts\nsaves/\nsaves/World1/\n"
                          "saves/World1/level.dat=w1\n");
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(UpdateSteps, AFailedRestoreLeavesThePackNotInstalledAndTheBackupOwed) {
    ASSERT_EQ(*backup_instance("pack"), 3u);
    ASSERT_TRUE(delete_instance("pack").has_value());
    // a backup entry that cannot be read fails the restore inside the extraction
    fs::create_symlink(backup / "gone", backup / "zzz-broken");
    download();
    auto failed = extract();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text, "Failed to extract ZIP: No such file or directory");
    EXPECT_FALSE(installed());
    EXPECT_TRUE(fs::exists(archive));
    // and the next extraction, with the backup readable again, brings everything back
    fs::remove(backup / "zzz-broken");
    ASSERT_TRUE(extract().has_value());
    EXPECT_TRUE(installed());
    EXPECT_EQ(read_file(game / "options.txt"), "opts");
}

}  // namespace
}  // namespace quarn
