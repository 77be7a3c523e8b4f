// The real executable: command line, output lines, demo seed, SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "support/test_service.hpp"

// The parent's environment, passed on to posix_spawn so the child sees the same variables.
extern char** environ;

namespace n6::test {
namespace {

// Runs the service binary as a child whose standard output goes to a pipe that the test reads line
// by line. If the child is still running, the destructor kills it with SIGKILL and reaps it, so a
// failed assertion leaves no process behind.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and its copy of the read end is closed, so
    // only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    // argv[0] is the binary path; the char pointers point into args, which must stay alive until
    // posix_spawn returns.
    args.insert(args.begin(), N6_SERVICE_BINARY);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn reports failure through its return value, not errno, hence the != 0 test.
    if (posix_spawn(&pid_, N6_SERVICE_BINARY, &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("spawn failed");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = ::fdopen(out[0], "r");
  }
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
  }
  // Next line of standard output (without the newline), or nothing at end of output.
  std::optional<std::string> line() {
    // A line longer than 4095 characters comes back in pieces over several calls.
    char buffer[4096];
    if (!std::fgets(buffer, sizeof buffer, out_)) return std::nullopt;
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Sends SIGTERM and waits; it returns the exit code, or 128 plus the signal number when a signal
  // ended the child, so a clean shutdown gives 0.
  int terminate_and_wait() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Resetting pid_ keeps the destructor from signalling a reaped pid that the system may have
    // reused.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Waits for the child to end on its own, as it does after refusing its arguments.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
};

// The lines printed up to and including the listening line, plus what was parsed from them; port
// stays 0 if output ended before that line.
struct Started {
  std::vector<std::string> lines;
  std::uint16_t port = 0;
  std::string owner_email, owner_password, code;
};

// Stops at the listening line, so the pipe is not read while the server runs; when seeding, the
// owner and code lines come before it.
Started read_until_listening(Process& p) {
  Started s;
  static const std::regex listening(R"(^listening on http://127\.0\.0\.1:(\d+)$)");
  static const std::regex owner(R"(^demo owner: (\S+@\S+) (\S+)$)");
  static const std::regex code(R"(^demo employee code: (\d{8})$)");
  while (auto line = p.line()) {
    s.lines.push_back(*line);
    std::smatch m;
    if (std::regex_match(*line, m, owner)) {
      s.owner_email = m[1];
      s.owner_password = m[2];
    } else if (std::regex_match(*line, m, code)) {
      s.code = m[1];
    } else if (std::regex_match(*line, m, listening)) {
      s.port = static_cast<std::uint16_t>(std::stoi(m[1]));
      break;
    }
  }
  return s;
}

// Three runs on one SQLite file: seed and serve, seed again, then run without a seed.
TEST(Process, SeedsServesAndStopsOnSigterm) {
  TempDir dir;
  const std::string db = (dir.path() / "clinic.sqlite").string();
  std::string first_password;
  {
    Process p({"--listen", "127.0.0.1:0", "--db", db, "--seed", "demo", "--threads", "2"});
    auto s = read_until_listening(p);
    ASSERT_NE(s.port, 0) << ::testing::PrintToString(s.lines);
    ASSERT_FALSE(s.owner_password.empty());
    ASSERT_EQ(s.code.size(), 8u);
    // The listening line is always last, since reading stops on it.
    EXPECT_EQ(s.lines.back().rfind("listening on ", 0), 0u);
    first_password = s.owner_password;
    Endpoint ep{"127.0.0.1", s.port, false, {}, {}};
    EXPECT_EQ(http(ep, "GET", "/api/health/ready").status, 200);
    auto login = http(ep, "POST", "/api/v1/auth/login", {{"Content-Type", "application/json"}},
                      Json{{"email", s.owner_email}, {"password", s.owner_password}}.dump());
    EXPECT_EQ(login.status, 200) << login.body;
    auto code = http(ep, "POST", "/api/v1/auth/login", {{"Content-Type", "application/json"}},
                     Json{{"activationCode", s.code}}.dump());
    EXPECT_EQ(code.status, 200) << code.body;
    // SIGTERM must end the process with exit status 0, not through the signal.
    EXPECT_EQ(p.terminate_and_wait(), 0);
  }
  // Seeding again does not duplicate the demo: fresh credentials, old ones gone.
  {
    Process p({"--listen", "127.0.0.1:0", "--db", db, "--seed", "demo", "--threads", "2"});
    auto s = read_until_listening(p);
    ASSERT_NE(s.port, 0);
    ASSERT_FALSE(s.owner_password.empty());
    EXPECT_NE(s.owner_password, first_password);
    Endpoint ep{"127.0.0.1", s.port, false, {}, {}};
    auto old_login = http(ep, "POST", "/api/v1/auth/login", {{"Content-Type", "application/json"}},
                          Json{{"email", s.owner_email}, {"password", first_password}}.dump());
    EXPECT_EQ(old_login.status, 401);
    auto login = http(ep, "POST", "/api/v1/auth/login", {{"Content-Type", "application/json"}},
                      Json{{"email", s.owner_email}, {"password", s.owner_password}}.dump());
    ASSERT_EQ(login.status, 200);
    auto cookie = "orvane_session=" + login.cookie_value("orvane_session").value_or("");
    auto memberships = http(ep, "GET", "/api/v1/auth/memberships", {{"Cookie", cookie}});
    // Still 2 memberships after the second seed, so seeding again added none.
    EXPECT_EQ(memberships.json()["total"], 2);
    EXPECT_EQ(p.terminate_and_wait(), 0);
  }
  // Without --seed the data stays and no credentials are printed.
  {
    Process p({"--listen", "127.0.0.1:0", "--db", db, "--threads", "2"});
    auto s = read_until_listening(p);
    ASSERT_NE(s.port, 0);
    // Without a seed, only the listening line is printed.
    EXPECT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(p.terminate_and_wait(), 0);
  }
}

TEST(Process, RejectsBadArguments) {
  TempDir dir;
  {
    Process p({"--listen", "127.0.0.1:0"});
    // A missing --db, a bad --listen and a lone --tls-cert each exit with status 2.
    EXPECT_EQ(p.wait(), 2);
  }
  {
    Process p({"--listen", "nonsense", "--db", (dir.path() / "x.sqlite").string()});
    EXPECT_EQ(p.wait(), 2);
  }
  {
    Process p(
        {"--listen", "127.0.0.1:0", "--db", (dir.path() / "x.sqlite").string(), "--tls-cert", "only.pem"});
    EXPECT_EQ(p.wait(), 2);
  }
}

// Several processes on one database serve the same clients: sessions live in the database. On
// PostgreSQL, realtime messages published by one process also reach sockets held by another
// (a SQLite file has no channel between processes: each process's sockets hear its own changes).
TEST(Process, TwoProcessesOnOneDatabaseServeTheSameClients) {
  // TestDatabase gives either SQLite or PostgreSQL, and is_postgres decides whether the realtime
  // message is expected.
  TempDir dir;
  TestDatabase database(dir.path());
  // Both processes are given the same secret file, which the activation-code sign-in through the
  // second relies on.
  const std::string secret = (dir.path() / "clinic.secret").string();
  Process first({"--listen", "127.0.0.1:0", "--db", database.location(), "--secret-file", secret, "--seed",
                 "demo", "--threads", "2"});
  auto one = read_until_listening(first);
  ASSERT_NE(one.port, 0) << ::testing::PrintToString(one.lines);
  Process second(
      {"--listen", "127.0.0.1:0", "--db", database.location(), "--secret-file", secret, "--threads", "2"});
  auto two = read_until_listening(second);
  ASSERT_NE(two.port, 0) << ::testing::PrintToString(two.lines);
  Endpoint a{"127.0.0.1", one.port, false, {}};
  Endpoint b{"127.0.0.1", two.port, false, {}};
  const Headers json{{"Content-Type", "application/json"}};

  // Sign in through the first, call through the second.
  auto login = http(a, "POST", "/api/v1/auth/login", json,
                    Json{{"email", one.owner_email}, {"password", one.owner_password}}.dump());
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = login.cookie_value("orvane_session").value_or("");
  const std::string csrf = login.cookie_value("orvane_csrf").value_or("");
  const std::string tenant = login.json().value("tenantId", "");
  // The CSRF token goes both in the cookie and in the X-CSRF-Token header.
  const Headers session{{"Cookie", "orvane_session=" + token + "; orvane_csrf=" + csrf},
                        {"X-CSRF-Token", csrf}};
  EXPECT_EQ(http(b, "GET", "/api/v1/auth/session", session).status, 200);
  // A code made by the first process signs in through the second (one server secret).
  EXPECT_EQ(http(b, "POST", "/api/v1/auth/login", json, Json{{"activationCode", one.code}}.dump()).status,
            200);

  // A change made through the first reaches a realtime client of the second (PostgreSQL).
  WsConnection ws(b, "/api/realtime?tenantId=" + tenant, {{"Cookie", "orvane_session=" + token}});
  Headers tenant_headers = session;
  tenant_headers.emplace_back("X-Tenant-Id", tenant);
  tenant_headers.emplace_back("Content-Type", "application/json");
  auto put = http(a, "PUT", "/api/v1/tenant/preferences", tenant_headers,
                  Json{{"overrides", {{"locale.code", "en"}}}}.dump());
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(http(b, "GET", "/api/v1/tenant/preferences", tenant_headers).json()["overrides"]["locale.code"],
            "en");
  // The message is awaited, for up to 15 s, only on PostgreSQL; on SQLite the second process never
  // hears the first one's change.
  if (database.is_postgres()) {
    auto message = ws.read(std::chrono::seconds(15));
    ASSERT_TRUE(message) << "no realtime message reached the second process's client";
    auto update = Json::parse(*message);
    EXPECT_EQ(update["kind"], "update");
    EXPECT_EQ(update["resourceType"], "configuration");
  }

  // Sign out through the second: the first refuses the session, and the second's socket is closed.
  EXPECT_EQ(http(b, "POST", "/api/v1/auth/logout", session).status, 204);
  EXPECT_EQ(http(a, "GET", "/api/v1/auth/session", session).status, 401);
  // Polls up to 150 × 100 ms = 15 s for the logout to close the second process's socket.
  for (int i = 0; i < 150 && !ws.closed(); ++i) ws.read(std::chrono::milliseconds(100));
  EXPECT_EQ(ws.close_code(), 4401);
}

}  // namespace
}  // namespace n6::test
