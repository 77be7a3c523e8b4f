// The Linux protect layer: what opens, what does not, and where the key lives.
#include "posix/linux_protect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "temp_dir.h"

namespace n6::host {
namespace {

using linux_platform::LinuxProtector;

// Returns a machine-id source that always yields the given id, so each test chooses which machine
// a protector believes it is on.
linux_platform::MachineIdSource fixed_id(std::string id) {
  return [id] { return std::optional<std::string>(id); };
}

// Views the text's bytes without copying; the span is only valid while the viewed storage lives,
// which for the string literals used here is the whole run.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(LinuxProtect, OpensOnlyForTheSameKeyAndMachineAndUntouchedBytes) {
  TempDir config;
  const auto folder = config.path() / "com.n6.dental.desktop";
  const LinuxProtector writer(folder, fixed_id("machine-1"));
  // Sealing with a folder that holds no key yet is expected to create the key file there.
  auto sealed = writer.protect(bytes_of("{\"session\":\"s\",\"csrf\":null}"));
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(std::filesystem::exists(folder / linux_platform::kProtectKeyFileName));

  // Flipping one bit in the middle and dropping the last byte give two damaged copies, and both
  // must fail to open.
  auto tampered = sealed.value();
  tampered[tampered.size() / 2] ^= 0x01;
  auto truncated = sealed.value();
  truncated.resize(truncated.size() - 1);

  struct Case {
    const char* what;
    LinuxProtector reader;
    Bytes sealed;
    bool opens;
    // Rows that could not even try, because there is no key, no machine id or no folder, override
    // this with the UNAVAILABLE code.
    const char* error = "DPAPI_UNPROTECT_FAILED";  // the bytes really do not open
  };
  // An empty folder with no key in it, as another user's config folder would be for this key.
  TempDir other_user;
  const Case cases[] = {
      {"same user and machine", LinuxProtector(folder, fixed_id("machine-1")), sealed.value(), true},
      {"another machine", LinuxProtector(folder, fixed_id("machine-2")), sealed.value(), false},
      {"another user's key (none there)", LinuxProtector(other_user.path() / "k", fixed_id("machine-1")),
       sealed.value(), false, "DPAPI_UNPROTECT_UNAVAILABLE"},
      // Could not try: the file may open later.
      {"no machine id", LinuxProtector(folder, [] { return std::optional<std::string>(); }), sealed.value(),
       false, "DPAPI_UNPROTECT_UNAVAILABLE"},
      {"no key folder", LinuxProtector(std::nullopt, fixed_id("machine-1")), sealed.value(), false,
       "DPAPI_UNPROTECT_UNAVAILABLE"},
      {"one bit flipped", LinuxProtector(folder, fixed_id("machine-1")), tampered, false},
      {"cut short", LinuxProtector(folder, fixed_id("machine-1")), truncated, false},
      {"empty", LinuxProtector(folder, fixed_id("machine-1")), Bytes{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = c.reader.unprotect(c.sealed);
    // ASSERT stops the loop at the first mismatch, so value() or error() is never read from the
    // wrong state.
    ASSERT_EQ(opened.ok(), c.opens);
    if (c.opens) {
      EXPECT_EQ(text_of(opened.value()), "{\"session\":\"s\",\"csrf\":null}");
    } else {
      EXPECT_EQ(opened.error(), c.error);
    }
  }
  // Opening never creates a key where there was none.
  EXPECT_FALSE(std::filesystem::exists(other_user.path() / "k"));
}

TEST(LinuxProtect, SealsDifferentlyEachTimeAndKeepsOneKey) {
  TempDir config;
  const LinuxProtector protector(config.path() / "k", fixed_id("m"));
  auto first = protector.protect(bytes_of("same"));
  auto second = protector.protect(bytes_of("same"));
  ASSERT_TRUE(first && second);
  // Two seals of the same text must differ, so equal contents cannot be spotted from equal files,
  // yet both still open with the one key.
  EXPECT_NE(first.value(), second.value());
  EXPECT_EQ(text_of(protector.unprotect(first.value()).value()), "same");
  EXPECT_EQ(text_of(protector.unprotect(second.value()).value()), "same");
}

TEST(LinuxProtect, ProtectFailsWithItsCodeWhenNoKeyCanBeKept) {
  TempDir config;
  // A file where the key folder should be.
  std::ofstream(config.path() / "blocked") << "x";
  // The path is a regular file, so no key folder can be made there, and protect must fail with the
  // PROTECT code rather than an unprotect one.
  const LinuxProtector protector(config.path() / "blocked", fixed_id("m"));
  auto sealed = protector.protect(bytes_of("x"));
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error(), "DPAPI_PROTECT_FAILED");
  // With no key folder given at all, protect fails with the same code.
  EXPECT_EQ(LinuxProtector(std::nullopt, fixed_id("m")).protect(bytes_of("x")).error(),
            "DPAPI_PROTECT_FAILED");
}

TEST(LinuxProtect, AMalformedKeyFileIsReplacedOnProtect) {
  TempDir config;
  const auto folder = config.path() / "k";
  std::filesystem::create_directories(folder);
  // A five-byte key file is not a usable key; protect is expected to replace it with a 32-byte key
  // and then use that key.
  std::ofstream(folder / linux_platform::kProtectKeyFileName) << "short";
  const LinuxProtector protector(folder, fixed_id("m"));
  auto sealed = protector.protect(bytes_of("data"));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(std::filesystem::file_size(folder / linux_platform::kProtectKeyFileName), 32u);
  EXPECT_EQ(text_of(protector.unprotect(sealed.value()).value()), "data");
}

TEST(MachineId, FirstNonEmptyFileTrimmed) {
  TempDir dir;
  std::ofstream(dir.path() / "empty") << "\n";
  std::ofstream(dir.path() / "dbus") << "  abc123\n";
  std::ofstream(dir.path() / "etc") << "etc-id\n";
  // Paths are tried in order and the first file with non-empty trimmed text wins, so etc-id is
  // returned before the dbus file is looked at.
  EXPECT_EQ(linux_platform::read_machine_id({dir.path() / "etc", dir.path() / "dbus"}), "etc-id");
  // A missing file and a file holding only a newline are both skipped, and the dbus file's leading
  // spaces and trailing newline are trimmed off.
  EXPECT_EQ(
      linux_platform::read_machine_id({dir.path() / "missing", dir.path() / "empty", dir.path() / "dbus"}),
      "abc123");
  // When no listed file can be read, there is no id at all.
  EXPECT_EQ(linux_platform::read_machine_id({dir.path() / "missing"}), std::nullopt);
}

TEST(ProtectKeyFolder, FollowsXdgConfigThenHome) {
  const std::map<std::string, std::string> both{{"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/home/u"}};
  const std::map<std::string, std::string> relative{{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/home/u"}};
  const std::map<std::string, std::string> none{};
  // Builds a getenv-like callback over a map captured by reference, so the map must outlive the
  // callback; each map here lives for the whole test.
  auto lookup = [](const std::map<std::string, std::string>& env) {
    return [&env](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
  };
  EXPECT_EQ(linux_platform::xdg_config_home(lookup(both)), std::filesystem::path("/x/config"));
  // A relative XDG_CONFIG_HOME is ignored and HOME/.config is used instead.
  EXPECT_EQ(linux_platform::xdg_config_home(lookup(relative)), std::filesystem::path("/home/u/.config"));
  EXPECT_EQ(linux_platform::xdg_config_home(lookup(none)), std::nullopt);
}

}  // namespace
}  // namespace n6::host
