/*
 * Tests the command table and its dispatcher, plus the reply-text and base64 helpers the bridge
 * relies on. Harness builds a dispatcher from the app table and one plugin command, publishes a
 * HostState on a temporary directory with a fixed platform, and only queues asynchronous work.
 * call() can therefore dispatch, drain that queue on the test thread and then read the answer.
 * Tests cover the table's names, permissions and kinds, grant refusals, unknown names, argument
 * decoding errors, the not-ready state, and log and disk replies. Two more check that non-UTF-8
 * reply text is replaced and that sliced base64 matches whole encoding.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include "bridge_text.h"
#include "temp_dir.h"
#include "transport/base64.h"

namespace n6::host {
namespace {

// A platform stub with no user data folder and a fixed 100 free of 1000 total bytes, which the
// disk-space test expects to read back.
class FixedPlatform : public Platform {
 public:
  std::optional<std::filesystem::path> user_data_folder() const override { return std::nullopt; }
  Result<DiskSpace> disk_space(const std::filesystem::path&) const override { return DiskSpace{100, 1000}; }
};

struct Harness {
  TempDir dir;
  FixedPlatform platform;
  // Dereferenced directly, so this literal must parse as an API base.
  ApiBase base = *parse_api_base("http://127.0.0.1:9/api");
  std::vector<std::function<void()>> queued;  // asynchronous work, run by the test
  // The third argument schedules asynchronous commands, and here it only queues them, so nothing
  // runs until call() drains the queue. The plugin entry maps process:exit, gated by
  // process:allow-exit, to a handler that replies "exiting" at once.
  CommandDispatcher dispatcher{app_command_table(),
                               {{"process:exit", "process:allow-exit",
                                 [](const Json&, CommandReply reply) { reply(Json("exiting")); }}},
                               [this](std::function<void()> work) { queued.push_back(std::move(work)); }};

  // Publishing in the constructor lets tests start ready; the not-ready test withdraws the state
  // itself.
  Harness() { publish(); }
  void publish() {
    dispatcher.publish(std::make_shared<HostState>(dir.path(), dir.path(), base, platform,
                                                   [](const std::string&, const Json&) {}));
  }

  // Dispatches and returns the answer, running queued asynchronous work.
  Result<Json> call(std::string_view name, const Json& args, const Grants& grants = main_window_grants()) {
    std::optional<Result<Json>> answer;
    dispatcher.dispatch(grants, name, args, [&](Result<Json> r) { answer.emplace(std::move(r)); });
    // Runs work oldest first, and emptiness is rechecked on each pass, so work queued by earlier
    // work runs in the same loop.
    while (!queued.empty()) {
      auto work = std::move(queued.front());
      queued.erase(queued.begin());
      work();
    }
    // A command that never replies records a failure and yields a Failure result instead of an
    // unset answer.
    if (!answer) ADD_FAILURE() << "no answer for " << name;
    return answer.value_or(Result<Json>(Failure{"no answer"}));
  }
};

TEST(CommandTable, HoldsTheEightCommandsWithTheirPermissionsAndKinds) {
  struct Row {
    const char* name;
    const char* permission;
    CommandKind kind;
  };
  const Row expected[] = {
      {"api_request", "allow-api-request", CommandKind::asynchronous},
      {"session_status", "allow-session-status", CommandKind::asynchronous},
      {"session_clear", "allow-session-clear", CommandKind::asynchronous},
      {"realtime_connect", "allow-realtime-connect", CommandKind::asynchronous},
      {"realtime_disconnect", "allow-realtime-disconnect", CommandKind::asynchronous},
      {"desktop_log_write", "allow-desktop-log-write", CommandKind::synchronous},
      {"desktop_log_location", "allow-desktop-log-location", CommandKind::synchronous},
      {"disk_space_for_app_data", "allow-disk-space", CommandKind::synchronous},
  };
  const auto table = app_command_table();
  // The exact size check plus a lookup per row means an extra, missing or renamed command fails.
  ASSERT_EQ(table.size(), std::size(expected));
  for (const auto& row : expected) {
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const auto& s) { return s.name == row.name; });
    ASSERT_NE(it, table.end()) << row.name;
    EXPECT_EQ(it->permission, row.permission);
    EXPECT_EQ(it->kind, row.kind) << row.name;
    // Every permission in the table must also be in the main window's default grants.
    EXPECT_TRUE(main_window_grants().contains(it->permission)) << row.permission;
  }
}

TEST(CommandDispatch, RefusesWhatTheWindowIsNotGranted) {
  Harness h;
  // The grants hold only another permission, and the refusal must name the one that is missing.
  // The plugin command goes through the same check with its own permission string.
  auto refused = h.call("desktop_log_location", Json::object(), Grants{"allow-api-request"});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("allow-desktop-log-location"), std::string::npos);
  auto plugin_refused = h.call("process:exit", Json::object(), Grants{});
  ASSERT_FALSE(plugin_refused);
  EXPECT_NE(plugin_refused.error().find("process:allow-exit"), std::string::npos);
}

TEST(CommandDispatch, UnknownNamesAreRefusedAndPluginsRouted) {
  Harness h;
  auto unknown = h.call("format_disk", Json::object());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "command format_disk not found");
  auto plugin = h.call("process:exit", Json::object());
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin.value(), "exiting");
}

TEST(CommandDispatch, ArgumentsThatDoNotDecodeAreRefusedWithTheDecoderMessage) {
  Harness h;
  const std::pair<Json, std::string> table[] = {
      {Json{{"level", "info"}, {"category", "x"}},
       "invalid args for command `desktop_log_write`: missing field `message`"},
      {Json{{"level", 3}, {"category", "x"}, {"message", "m"}},
       "invalid args for command `desktop_log_write`: invalid type for `level`: expected a string"},
      {Json::array(), "invalid args for command `desktop_log_write`: invalid type: expected an object"},
  };
  for (const auto& [args, message] : table) {
    auto result = h.call("desktop_log_write", args);
    ASSERT_FALSE(result) << args;
    EXPECT_EQ(result.error(), message);
  }
  // Refused arguments cause no side effect: no log file is created.
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "logs" / "desktop.log"));
}

TEST(CommandDispatch, NothingIsServedBeforeTheStateIsPublished) {
  Harness h;
  // Publishing null withdraws the state, and dispatch then answers HOST_NOT_READY for a command
  // that would otherwise succeed.
  h.dispatcher.publish(nullptr);
  auto early = h.call("desktop_log_location", Json::object());
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "HOST_NOT_READY");
}

TEST(CommandDispatch, LogAndDiskCommandsAnswerWithTheirRecords) {
  Harness h;
  ASSERT_TRUE(h.call("desktop_log_write", Json{{"level", "info"}, {"category", "t"}, {"message", "hello"}}));
  // Null arguments are accepted for a command that takes none.
  auto location = h.call("desktop_log_location", nullptr);
  ASSERT_TRUE(location);
  // The active log is logs/desktop.log under the directory given to HostState.
  EXPECT_EQ(location.value()["activeFile"], (h.dir.path() / "logs" / "desktop.log").string());
  EXPECT_EQ(location.value()["directory"], (h.dir.path() / "logs").string());
  auto space = h.call("disk_space_for_app_data", Json::object());
  ASSERT_TRUE(space);
  EXPECT_EQ(space.value()["availableBytes"], 100);
  EXPECT_EQ(space.value()["totalBytes"], 1000);
  EXPECT_EQ(space.value()["path"], h.dir.path().string());
}

// A data folder whose name is not UTF-8 reaches the reply as text with replacement characters; the
// reply's serialisation must not throw on the main loop.
TEST(BridgeText, RepliesWithBytesThatAreNoUtf8AreReplacedNotThrown) {
  TempDir parent;
  // The directory name holds bytes that are not valid UTF-8, which Linux filesystems allow.
  const std::filesystem::path odd = parent.path() / "clinic-\xff\xfe";
  std::filesystem::create_directories(odd);
  FixedPlatform platform;
  ApiBase base = *parse_api_base("http://127.0.0.1:9/api");
  // This dispatcher runs work inline, so, unlike the harness, the answer is set before dispatch
  // returns.
  CommandDispatcher dispatcher(app_command_table(), {}, [](std::function<void()> work) { work(); });
  dispatcher.publish(
      std::make_shared<HostState>(odd, odd, base, platform, [](const std::string&, const Json&) {}));
  std::optional<Result<Json>> answer;
  dispatcher.dispatch(main_window_grants(), "desktop_log_location", nullptr,
                      [&](Result<Json> r) { answer.emplace(std::move(r)); });
  ASSERT_TRUE(answer && answer->ok());
  // This proves the raw value really breaks a plain dump, so the helper's success below is not
  // vacuous.
  EXPECT_THROW((void)answer->value().dump(), nlohmann::json::type_error);  // what a plain dump does
  std::string text;
  ASSERT_NO_THROW(text = bridge_json_text(answer->value()));
  EXPECT_NE(text.find("clinic-\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << text;  // U+FFFD twice
  EXPECT_EQ(Json::parse(text)["directory"].get<std::string>().find("\xff"), std::string::npos);
}

// OpenSSL's calls count in int; long bodies go through in slices, which must change nothing.
TEST(Base64, SlicedEncodingAndDecodingMatchTheWhole) {
  std::string bytes;
  // An odd multiplier masked to a byte cycles through all 256 byte values, so the data covers
  // every byte.
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>((i * 7919) & 0xff));
  // The lengths cover empty input, every remainder modulo 3 (so every padding case) and lengths
  // near the whole buffer.
  for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 998u, 999u, 1000u}) {
    SCOPED_TRACE(length);
    const std::string_view part(bytes.data(), length);
    const std::string whole = encode_base64(part);
    for (std::size_t slice : {3u, 5u, 12u, 64u}) {
      SCOPED_TRACE(slice);
      std::string sliced;
      // The last argument is the slice size. Slices of 5 or 64 bytes are not multiples of 3, so
      // slice boundaries fall inside a three-byte group and the output must still match.
      detail::encode_into(sliced, reinterpret_cast<const unsigned char*>(part.data()), part.size(), slice);
      EXPECT_EQ(sliced, whole);
      // whole.size() / 4 * 3 is the largest possible decoded size. For length 1000 there are 1336
      // characters, giving 1002 bytes, and the resize then trims the two bytes that come from
      // padding.
      std::string decoded(whole.size() / 4 * 3, '\0');
      // Decoding slices of 4, 6, 13 and 65 characters: only 4 is aligned to a base64 quad.
      ASSERT_TRUE(detail::decode_into(decoded, whole, slice + 1));
      decoded.resize(length);
      EXPECT_EQ(decoded, part);
    }
    EXPECT_EQ(decode_base64(whole).value(), part);
  }
}

}  // namespace
}  // namespace n6::host
