/*
 * Tests the desktop log's text helpers and its file writer. Tables check tag cleaning, redaction
 * of session cookie names and values, and line formatting. The DesktopLog tests check that the
 * length limit applies after redaction and that a deleted directory is recreated. They also check
 * that a directory that cannot be made yields the system's message, and that rotation happens at
 * kLogRotateBytes while keeping three numbered copies. A last test checks that eight concurrent
 * writers leave only whole, unmixed lines across several rotations.
 */
#include "desktop_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "temp_dir.h"

namespace n6::host {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, since nothing
// is copied from the unopened buffer.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LogTags, Cleaning) {
  // Characters outside letters, digits, '-', '.' and '_' are dropped and the result is cut to 32
  // bytes. A non-ASCII letter and the space before info are removed, and a tag of only punctuation
  // becomes empty.
  const std::pair<std::string, std::string> table[] = {
      {"WARN!!", "WARN"},
      {"!!!@@@", ""},
      {std::string(40, 'a'), std::string(32, 'a')},
      {"up-date.v2_x", "up-date.v2_x"},
      {"ع info", "info"},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(clean_log_tag(in), out) << in;
}

TEST(LogRedaction, NamesAndValuesOfSessionCookies) {
  // Both session cookie names are redacted wherever they appear, and so is a value after "=" up to
  // ";" or a space. A bare name is redacted alone, and an empty value stays empty.
  const std::pair<std::string, std::string> table[] = {
      {"cookie orvane_csrf=abc123; path=/", "cookie [redacted]=[redacted]; path=/"},
      {"orvane_session=s3cr3t other", "[redacted]=[redacted] other"},
      {"a orvane_session=x;orvane_csrf=y", "a [redacted]=[redacted];[redacted]=[redacted]"},
      {"named orvane_session only", "named [redacted] only"},
      {"orvane_session=", "[redacted]="},
      {"nothing secret here", "nothing secret here"},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(redact_log_message(in), out) << in;
}

TEST(LogLine, Format) {
  // The format is the seconds timestamp, the level and category in brackets, the message and one
  // newline.
  EXPECT_EQ(format_log_line(1700000000, "info", "boot", "N6 Dental Desktop started"),
            "1700000000 [info] [boot] N6 Dental Desktop started\n");
  // CR stays, LF becomes a space: the entry is one line.
  EXPECT_EQ(format_log_line(5, "WARN!!", "x", "a\r\nb\nc"), "5 [WARN] [x] a\r b c\n");
  // A negative timestamp is written as 0, and empty tags give empty brackets.
  EXPECT_EQ(format_log_line(-3, "", "", "m"), "0 [] [] m\n");
}

TEST(DesktopLog, LengthLimitAppliesAfterRedaction) {
  TempDir dir;
  DesktopLog log(dir.path() / "logs");
  // 2000 bytes is the longest message accepted; 2001 is refused with a fixed message.
  EXPECT_TRUE(log.write("info", "t", std::string(2000, 'x')));
  auto refused = log.write("info", "t", std::string(2001, 'x'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "log message too long");
  // 1990 + "orvane_session" (14) = 2004 bytes, but 2000 after redaction to "[redacted]" (10).
  EXPECT_TRUE(log.write("info", "t", std::string(1990, 'y') + "orvane_session"));
  const std::string content = read_all(dir.path() / "logs" / "desktop.log");
  // Two accepted writes give two lines, and the refused write added nothing.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2);
  EXPECT_EQ(content.find(std::string(2001, 'x')), std::string::npos);
}

TEST(DesktopLog, RecreatesTheDirectoryAndLocatesTheFile) {
  TempDir dir;
  DesktopLog log(dir.path() / "logs");
  ASSERT_TRUE(log.write("info", "boot", "one"));
  // The directory is deleted between writes, and the next write recreates it in a new file that
  // holds only the second line.
  fs::remove_all(dir.path() / "logs");
  ASSERT_TRUE(log.write("info", "boot", "two"));
  EXPECT_TRUE(std::regex_match(read_all(dir.path() / "logs" / "desktop.log"),
                               std::regex("[0-9]+ \\[info\\] \\[boot\\] two\n")));
  fs::remove_all(dir.path() / "logs");
  // location() recreates the missing directory as well, not only write().
  auto location = log.location();
  ASSERT_TRUE(location);
  EXPECT_EQ(location.value().active_file, dir.path() / "logs" / "desktop.log");
  EXPECT_TRUE(fs::is_directory(dir.path() / "logs"));
}

TEST(DesktopLog, UnwritableDirectoryReportsTheSystemMessage) {
  TempDir dir;
  // A regular file stands where a parent directory must go, so creating the directory fails and
  // the system's message comes back non-empty.
  std::ofstream(dir.path() / "blocker") << "a file where the directory should be";
  DesktopLog log(dir.path() / "blocker" / "logs");
  auto result = log.write("info", "t", "m");
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
  // A failed write leaves the lock free for the next one.
  DesktopLog good(dir.path() / "logs");
  EXPECT_TRUE(good.write("info", "t", "after failure"));
}

TEST(DesktopLog, RotatesAtTwoMebibytesKeepingThreeCopies) {
  TempDir dir;
  const fs::path logs = dir.path() / "logs";
  fs::create_directories(logs);
  DesktopLog log(logs);
  // The file is exactly at the threshold before the write, so the write rotates first and then
  // appends to a fresh file.
  std::ofstream(logs / "desktop.log") << std::string(kLogRotateBytes, 'a');
  ASSERT_TRUE(log.write("info", "t", "fresh"));
  // The old content moves to desktop.1.log byte for byte.
  EXPECT_EQ(fs::file_size(logs / "desktop.1.log"), kLogRotateBytes);
  EXPECT_TRUE(
      std::regex_match(read_all(logs / "desktop.log"), std::regex("[0-9]+ \\[info\\] \\[t\\] fresh\n")));
  EXPECT_FALSE(fs::exists(logs / "desktop.2.log"));

  // Just under the threshold: no rotation.
  std::ofstream(logs / "desktop.log", std::ios::trunc) << std::string(kLogRotateBytes - 1, 'b');
  ASSERT_TRUE(log.write("info", "t", "x"));
  EXPECT_FALSE(fs::exists(logs / "desktop.2.log"));

  // Three more rotations: the oldest copy is rotated over, never more than three.
  for (char fill : {'c', 'd', 'e'}) {
    std::ofstream(logs / "desktop.log", std::ios::trunc) << std::string(kLogRotateBytes, fill);
    ASSERT_TRUE(log.write("info", "t", "x"));
  }
  // Trace: with 'a' in .1, the 'c' write gives .1=c, .2=a; 'd' gives .1=d, .2=c, .3=a; 'e' gives
  // .1=e, .2=d, .3=c, and the 'a' copy is dropped.
  EXPECT_EQ(read_all(logs / "desktop.1.log")[0], 'e');
  EXPECT_EQ(read_all(logs / "desktop.2.log")[0], 'd');
  EXPECT_EQ(read_all(logs / "desktop.3.log")[0], 'c');
  EXPECT_FALSE(fs::exists(logs / "desktop.4.log"));
}

TEST(DesktopLog, ConcurrentWritersNeverSplitOrInterleaveLinesAcrossRotation) {
  TempDir dir;
  const fs::path logs = dir.path() / "logs";
  DesktopLog log(logs);
  constexpr int kThreads = 8;
  constexpr int kLines = 600;
  // Lines stay under the 2000-byte message limit even with the index prefix, so none are refused.
  const std::string body(1900, 'z');  // big lines: rotation happens several times during the run
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        ASSERT_TRUE(log.write("info", "w" + std::to_string(t), std::to_string(i) + ":" + body));
      }
    });
  }
  for (auto& w : writers) w.join();
  // Each line must match whole: one writer tag, one index and the full body. A torn or merged line
  // fails.
  const std::regex line("[0-9]+ \\[info\\] \\[w[0-9]\\] [0-9]+:z{1900}");
  size_t total = 0;
  for (const char* name : {"desktop.log", "desktop.1.log", "desktop.2.log", "desktop.3.log"}) {
    std::istringstream content(read_all(logs / name));
    std::string text;
    while (std::getline(content, text)) {
      ASSERT_TRUE(std::regex_match(text, line)) << name << ": " << text.substr(0, 80);
      ++total;
    }
  }
  EXPECT_TRUE(fs::exists(logs / "desktop.3.log"));
  // 4800 lines of ~1.95 KB are ~9 MB: four rotations, three copies kept, the oldest rotated over.
  EXPECT_GT(total, 3u * 1000u);
  // Size is checked before appending, so a rotated copy can exceed the threshold by at most one
  // line of about 1.9 KB, within the 2100 bytes of slack.
  EXPECT_LE(fs::file_size(logs / "desktop.1.log"), kLogRotateBytes + 2100);
}

}  // namespace
}  // namespace n6::host
