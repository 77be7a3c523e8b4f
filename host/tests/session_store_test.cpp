// The protected session store: the session file's life across restarts, its protection and
// modes, saves racing clears, and the session_status / session_clear commands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "host_fixture.h"
#include "session/session_file.h"
#include "session/session_store.h"
#include "transport/cookie_names.h"

namespace n6::host {
namespace {

using testing::HostDirs;
using testing::HostOptions;
using testing::HostRun;
using Json = nlohmann::json;

// The session file's path inside the given data folder, as session_file_path computes it.
std::filesystem::path session_file(const HostDirs& dirs) {
  return session_file_path(dirs.data.path());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // Keeps the permission, setuid, setgid and sticky bits; 0 means stat failed, e.g. because the
  // file is missing.
  return info.st_mode & 07777;
}

// Sets the persisted values as a response would, then saves.
void persist(HostState& state, PersistedCookies cookies) {
  // restore returns a count of clears, which save_session is given so that a save begun before a
  // later clear writes nothing.
  const std::uint64_t clears = state.cookies.restore(cookies, state.http.get());
  // An ASSERT failure inside a void helper only returns from the helper; the calling test goes on.
  ASSERT_TRUE(save_session(state, clears));
}

// A live (unexpired) cookie of that name in the session jar.
bool jar_has(HostState& state, std::string_view name) {
  for (const auto& line : state.http->cookie_lines()) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    // Cookie lines are tab-separated as in the Netscape cookie file format: field 4 is the expiry
    // and field 5 the name.
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() < 6 || fields[5] != name) continue;
    const long long expiry = std::stoll(fields[4]);
    // An expiry of 0 marks a cookie with no end time, which counts as live.
    if (expiry == 0 || expiry > static_cast<long long>(std::time(nullptr))) return true;
  }
  return false;
}

TEST(SessionFile, SurvivesARestartAndFillsJarAndReadableMap) {
  HostDirs dirs;
  {
    HostRun first(dirs.data.path(), dirs.config.path());
    // The first run ends before the second starts, so the second sees only what was saved.
    persist(first.state(), {"session-value", "csrf-value"});
  }
  HostRun second(dirs.data.path(), dirs.config.path());
  auto status = second.call("session_status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(
      status.value(),
      (Json{{"hasSession", true}, {"hasCsrf", true}, {"readableCookies", {{"orvane_csrf", "csrf-value"}}}}));
  EXPECT_TRUE(jar_has(second.state(), kSessionCookie));
  EXPECT_TRUE(jar_has(second.state(), kCsrfCookie));
  // The file holds no clear text of either value.
  const std::string raw = read_file(session_file(dirs));
  EXPECT_EQ(raw.find("session-value"), std::string::npos);
  EXPECT_EQ(raw.find("csrf-value"), std::string::npos);
}

TEST(SessionFile, CopiedToAnotherUserOrMachineIsDeletedAndStartsSignedOut) {
  struct Case {
    const char* what;
    HostOptions reader;
  };
  const Case cases[] = {
      {"another user", {.key_folder_name = "user-b"}},
      {"another machine", {.machine_id = "fedcba9876543210fedcba9876543210"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostDirs dirs;
    {
      HostRun writer(dirs.data.path(), dirs.config.path());
      persist(writer.state(), {"session-value", "csrf-value"});
    }
    ASSERT_TRUE(std::filesystem::exists(session_file(dirs)));
    {
      // The other user has a key of their own (they used the program too).
      HostOptions own = c.reader;
      TempDir elsewhere;
      // The other run writes into an unrelated data folder, so its only mark on the shared config
      // folder is its own key.
      HostRun other(elsewhere.path(), dirs.config.path(), own);
      persist(other.state(), {"theirs", std::nullopt});
    }
    HostRun reader(dirs.data.path(), dirs.config.path(), c.reader);
    // A file that was tried and failed to open is expected to be deleted at start.
    EXPECT_FALSE(std::filesystem::exists(session_file(dirs)));
    auto status = reader.call("session_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status.value()["hasSession"], false);
    EXPECT_EQ(status.value()["readableCookies"], Json::object());
    EXPECT_FALSE(jar_has(reader.state(), kSessionCookie));
  }
}

// A machine id that cannot be read for a moment is no reason to sign the user out for good.
TEST(SessionFile, ThatCouldNotBeTriedThisTimeStaysForTheNextStart) {
  HostDirs dirs;
  {
    HostRun writer(dirs.data.path(), dirs.config.path());
    persist(writer.state(), {"session-value", "csrf-value"});
  }
  {
    // An empty machine id means the protector cannot try at all; the session is not loaded, but
    // the file must be left in place.
    HostRun unlucky(dirs.data.path(), dirs.config.path(), {.machine_id = ""});
    EXPECT_EQ(unlucky.call("session_status").value()["hasSession"], false);
  }
  ASSERT_TRUE(std::filesystem::exists(session_file(dirs)));
  HostRun later(dirs.data.path(), dirs.config.path());
  EXPECT_EQ(later.call("session_status").value()["hasSession"], true);
  EXPECT_TRUE(jar_has(later.state(), kSessionCookie));
}

TEST(SessionFile, ContentThatIsNoRecordStartsSignedOutAndStaysUntilTheNextSave) {
  const char* contents[] = {"not json", "{\"session\": 5}", "[\"only one\"]", "\"text\""};
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    HostDirs dirs;
    HostOptions options;
    // Seals the content with the same key folder and machine id the host will use, so the file
    // opens but does not parse as a record.
    testing::ProtectingPlatform platform(dirs.config.path() / options.key_folder_name, options.machine_id);
    const std::string text(content);
    auto sealed =
        platform.protect(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(prepare_secure_directory(dirs.data.path()));
    // The file is written the way a real save writes it: secure folder prepared, then the file
    // replaced atomically.
    ASSERT_TRUE(replace_file_atomically(session_file(dirs),
                                        std::string(sealed.value().begin(), sealed.value().end())));

    HostRun run(dirs.data.path(), dirs.config.path(), options);
    EXPECT_EQ(run.call("session_status").value()["hasSession"], false);
    // A file that opens but does not parse is kept, unlike one that cannot be opened.
    EXPECT_TRUE(std::filesystem::exists(session_file(dirs)));
    // The next save overwrites it, and a fresh start then loads the new session.
    persist(run.state(), {"fresh", std::nullopt});
    HostRun after(dirs.data.path(), dirs.config.path(), options);
    EXPECT_EQ(after.call("session_status").value()["hasSession"], true);
  }
}

TEST(SessionFile, RecordFormsThatLoad) {
  struct Case {
    const char* text;
    std::optional<std::string> session;
    std::optional<std::string> csrf;
  };
  const Case cases[] = {
      {R"({"session":"s","csrf":null})", "s", std::nullopt},
      {" \n\t{\"session\":null,\"csrf\":\"c\"}", std::nullopt, "c"},
      {R"(["s","c"])", "s", "c"},
      {R"([null,null])", std::nullopt, std::nullopt},
      {R"({"csrf":"c"})", std::nullopt, "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_persisted_cookies(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->session, c.session);
    EXPECT_EQ(parsed->csrf, c.csrf);
  }
  // Serializing writes the object form, with null for an absent value.
  EXPECT_EQ(serialize_persisted_cookies({"s", std::nullopt}), R"({"session":"s","csrf":null})");
}

TEST(SessionFile, EmptySessionValueIsPersistedButIsNoSession) {
  HostDirs dirs;
  {
    HostRun first(dirs.data.path(), dirs.config.path());
    persist(first.state(), {"", "csrf-value"});
    EXPECT_EQ(first.call("session_status").value()["hasSession"], false);
  }
  HostRun second(dirs.data.path(), dirs.config.path());
  // After a restart the empty string is still a value, distinct from absent.
  EXPECT_EQ(second.state().cookies.snapshot().persisted.session, std::optional<std::string>(""));
}

TEST(SessionFile, BothValuesGoneRemovesTheFileInsteadOfWritingAnEmptyRecord) {
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path());
  persist(run.state(), {"s", "c"});
  ASSERT_TRUE(std::filesystem::exists(session_file(dirs)));
  // With both values absent, the save deletes the file.
  persist(run.state(), {std::nullopt, std::nullopt});
  EXPECT_FALSE(std::filesystem::exists(session_file(dirs)));
}

TEST(SessionFile, SecureFolderAndFileAndKeyHaveOwnerOnlyModes) {
  HostDirs dirs;
  // A zero umask and a folder opened to 0777 beforehand show that the store sets the modes itself
  // instead of relying on the umask.
  const mode_t old_mask = ::umask(0);
  std::filesystem::create_directories(secure_directory(dirs.data.path()));
  ::chmod(secure_directory(dirs.data.path()).c_str(), 0777);
  {
    HostRun run(dirs.data.path(), dirs.config.path());
    persist(run.state(), {"s", "c"});
  }
  ::umask(old_mask);
  EXPECT_EQ(mode_of(secure_directory(dirs.data.path())), 0700u);
  EXPECT_EQ(mode_of(session_file(dirs)), 0600u);
  // user-a is expected to be the fixture's default key folder name; the other-user cases override
  // it with user-b.
  EXPECT_EQ(mode_of(dirs.config.path() / "user-a"), 0700u);
  EXPECT_EQ(mode_of(dirs.config.path() / "user-a" / linux_platform::kProtectKeyFileName), 0600u);
}

// A child process saves over and over and is killed at random moments: the session file is always
// either absent or one complete record, and the next start tidies the temporary files.
TEST(SessionFile, KillDuringSaveNeverLeavesAPartialFile) {
  HostDirs dirs;
  HostOptions options;
  const std::string big(64 * 1024, 'v');  // long enough for a save to take a while
  // A fixed seed gives the same kill delays on every run.
  std::mt19937 random(12345);
  for (int round = 0; round < 8; ++round) {
    // fork copies only the calling thread, so the child builds just the state a save needs and
    // starts no threads.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only what the save needs; no threads in the child.
      testing::ProtectingPlatform platform(dirs.config.path() / options.key_folder_name, options.machine_id);
      ApiBase base = *parse_api_base(options.api_origin);
      HostState state(dirs.data.path(), dirs.data.path(), base, platform,
                      [](const std::string&, const Json&) {});
      // The loop never ends, so the child stops only when killed; each save pairs session suffix i
      // % 10 with the same CSRF suffix, so a mixed record would show up.
      for (int i = 0;; ++i) {
        (void)state.cookies.restore({big + std::to_string(i % 10), "csrf" + std::to_string(i % 10)}, nullptr);
        (void)save_session(state, 0);
      }
    }
    // Kills after 2 to about 22 milliseconds: 2000 microseconds plus 0 to 19999 more.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    // No file at all is a valid outcome when the kill landed before the first save finished.
    if (!std::filesystem::exists(session_file(dirs))) continue;
    testing::ProtectingPlatform platform(dirs.config.path() / options.key_folder_name, options.machine_id);
    const std::string raw = read_file(session_file(dirs));
    auto opened =
        platform.unprotect(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
    ASSERT_TRUE(opened) << "round " << round;
    auto record = parse_persisted_cookies(std::string(opened.value().begin(), opened.value().end()));
    ASSERT_TRUE(record.has_value());
    ASSERT_TRUE(record->session && record->csrf);
    // Both suffixes must match: the session's text after the 64 KiB run and the CSRF's text after
    // csrf, e.g. both 7.
    EXPECT_EQ(record->session->substr(big.size()), record->csrf->substr(4));
  }
  // A fresh start must leave only the session file in the secure folder, with temporary files
  // removed.
  HostRun run(dirs.data.path(), dirs.config.path(), options);
  for (const auto& entry : std::filesystem::directory_iterator(secure_directory(dirs.data.path()))) {
    EXPECT_EQ(entry.path().filename(), kSessionFileName);
  }
}

TEST(SessionSave, ASaveThatBeganBeforeAClearWritesNothing) {
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path());
  HostState& state = run.state();
  // Keeps the clear count from before the clear, as a save queued at this point would hold it.
  const std::uint64_t clears_seen = state.cookies.restore({"old-session", "old-csrf"}, state.http.get());
  clear_session(state);  // the user signs out before the save gets to run
  // anything set meanwhile is saved by its own change
  (void)state.cookies.restore({"unsaved", std::nullopt}, state.http.get());
  // The save reports success but writes nothing, because it saw fewer clears than have happened.
  ASSERT_TRUE(save_session(state, clears_seen));
  EXPECT_FALSE(std::filesystem::exists(session_file(dirs)));
}

// Many sign-ins saving while sign-outs clear: at the end the file says what memory says.
TEST(SessionSave, SavesRacingClearsEndAgreeingWithMemory) {
  HostDirs dirs;
  HostRun run(dirs.data.path(), dirs.config.path());
  HostState& state = run.state();
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&state, t] {
      for (int i = 0; i < 40; ++i) {
        // Each thread saves with the clear count that its own restore returned.
        const std::uint64_t clears =
            state.cookies.restore({"s" + std::to_string(t) + "-" + std::to_string(i), "c"}, state.http.get());
        (void)save_session(state, clears);
      }
    });
  }
  threads.emplace_back([&state] {
    for (int i = 0; i < 40; ++i) clear_session(state);
  });
  for (auto& thread : threads) thread.join();

  // The in-memory state is read after all threads have joined, and the file must agree with it.
  const PersistedCookies memory = state.cookies.snapshot().persisted;
  HostRun restarted(dirs.data.path(), dirs.config.path());
  if (memory.session) {
    // The last change after the last clear was saved by its own save.
    EXPECT_EQ(restarted.state().cookies.snapshot().persisted.session, memory.session);
  } else {
    EXPECT_FALSE(std::filesystem::exists(session_file(dirs)));
  }
}

TEST(SessionClear, ForgetsEverythingAndRemovesTheFile) {
  HostDirs dirs;
  {
    HostRun first(dirs.data.path(), dirs.config.path());
    persist(first.state(), {"s", "c"});
  }
  HostRun run(dirs.data.path(), dirs.config.path());
  // A readable cookie that is not part of the session record must also be cleared.
  run.state().cookies.set_readable("theme", "dark");
  auto cleared = run.call("session_clear");
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared.value(), Json(nullptr));
  EXPECT_EQ(run.call("session_status").value(),
            (Json{{"hasSession", false}, {"hasCsrf", false}, {"readableCookies", Json::object()}}));
  EXPECT_FALSE(std::filesystem::exists(session_file(dirs)));
  EXPECT_FALSE(jar_has(run.state(), kSessionCookie));
  EXPECT_FALSE(jar_has(run.state(), kCsrfCookie));
}

}  // namespace
}  // namespace n6::host
