/*
 * Tests the Linux platform helpers: how the per-user data folder is chosen from environment
 * values, how the app folder and its fixed subfolders are named and created, and how disk-space
 * figures compare with statvfs for the same path. Environment values come from a map read through
 * a lookup callback, and files go in a temporary folder, so results do not depend on the machine
 * running the tests.
 */
#include "posix/linux_platform.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <map>

#include "app_data.h"
#include "temp_dir.h"

namespace n6::host {
namespace {

using linux_platform::xdg_data_home;

TEST(UserDataFolder, FollowsXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> expected;
  };
  // Rows trace the rule: an absolute XDG_DATA_HOME wins, a relative one is ignored in favour of
  // HOME plus .local/share, and with neither set there is no folder.
  const Case table[] = {
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data"},
      {{{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/u"}}, "/home/u/.local/share"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share"},
      {{}, std::nullopt},
  };
  for (const auto& c : table) {
    // Answers each lookup from the row's map and returns nullptr for unset names, as getenv does;
    // the pointer stays valid because the row outlives the call.
    auto found = xdg_data_home([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, c.expected);
  }
}

TEST(AppData, DirectoryAndSubdirectories) {
  EXPECT_FALSE(app_data_directory(std::nullopt).has_value());
  EXPECT_EQ(app_data_directory(std::filesystem::path("/x/data")),
            std::filesystem::path("/x/data/com.n6.dental.desktop"));
  TempDir dir;
  const auto root = dir.path() / "deep" / "com.n6.dental.desktop";
  create_app_subdirectories(root);
  for (const char* name : {"secure", "files", "cache", "logs"})
    EXPECT_TRUE(std::filesystem::is_directory(root / name));
}

TEST(DiskSpace, ReportsWhatTheUserMayWriteAndTheVolumeSize) {
  TempDir dir;
  linux_platform::LinuxPlatform platform;
  auto space = platform.disk_space(dir.path());
  ASSERT_TRUE(space);
  struct statvfs info {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &info), 0);
  // Total is block count times fragment size, e.g. 1000 blocks of 4096 bytes give 4096000 bytes.
  EXPECT_EQ(space.value().total_bytes, static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize);
  // Never more than the free space of the volume, which includes root's reserve.
  EXPECT_LE(space.value().available_bytes, static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize);
  EXPECT_LE(space.value().available_bytes, space.value().total_bytes);
  auto missing = platform.disk_space(dir.path() / "missing");
  ASSERT_FALSE(missing);
  // A missing path is expected to report the system's ENOENT text, not a code of its own.
  EXPECT_EQ(missing.error(), std::system_category().message(ENOENT));
}

}  // namespace
}  // namespace n6::host
