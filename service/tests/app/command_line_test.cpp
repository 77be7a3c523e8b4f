// The service's command line.
#include <gtest/gtest.h>

#include "app/command_line.hpp"

namespace n6::service {
namespace {

// Calls parse_command_line directly on separate argument lists, so no process starts.
TEST(CommandLine, ExplicitValuesAreKeptAndBadOnesRefused) {
  auto parsed = parse_command_line(
      {"--db", "x.sqlite", "--threads", "4", "--worker-threads", "3", "--listen", "[::1]:8081"});
  EXPECT_EQ(parsed.server.threads, 4u);  // as given, even where the default would differ
  EXPECT_EQ(parsed.server.host, "::1");
  EXPECT_EQ(parsed.server.port, 8081);
  EXPECT_EQ(parsed.server.worker_threads, 3u);
  EXPECT_EQ(parsed.service.db_pool_size, 5u);  // the workers' connections and two more
  // Without --threads the default is only checked from below, whatever the machine.
  EXPECT_GE(parse_command_line({"--db", "x.sqlite"}).server.threads, 4u);
  EXPECT_EQ(parse_command_line({"--db", "x.sqlite", "--threads", "1"}).server.threads, 1u);
  // A PostgreSQL URL is accepted here because --secret-file comes with it; the bad list refuses
  // the same URL alone.
  auto pg = parse_command_line({"--db", "postgresql://n6@db/clinic", "--secret-file", "/run/n6/secret"});
  EXPECT_EQ(pg.service.db, "postgresql://n6@db/clinic");
  EXPECT_EQ(parse_command_line({"--db", "x.sqlite"}).service.dental_cursor_retention_seconds,
            30LL * 24 * 3600);
  EXPECT_EQ(parse_command_line({"--db", "x.sqlite", "--dental-cursor-retention-seconds", "60"})
                .service.dental_cursor_retention_seconds,
            60);
  // The queue wait defaults to 2000 ms, and the flag takes its value in milliseconds.
  EXPECT_EQ(parse_command_line({"--db", "x.sqlite"}).server.max_queue_wait, std::chrono::milliseconds(2000));
  EXPECT_EQ(parse_command_line({"--db", "x.sqlite", "--max-queue-wait-ms", "250"}).server.max_queue_wait,
            std::chrono::milliseconds(250));
  // The demo's records are in unless left out, and the switch only goes with the demo seed.
  EXPECT_EQ(parse_command_line({"--db", "x.sqlite", "--seed", "demo"}).demo.records, DemoRecords::All);
  EXPECT_EQ(parse_command_line({"--db", "x.sqlite", "--seed", "demo", "--demo-records", "none"}).demo.records,
            DemoRecords::None);
  // Flag order doesn't matter: --demo-records given before --seed demo still counts.
  EXPECT_EQ(parse_command_line({"--db", "x.sqlite", "--demo-records", "all", "--seed", "demo"}).demo.records,
            DemoRecords::All);

  // Every list must throw UsageError: no arguments, --db with no value, a zero or non-numeric
  // count, a bad listen address, an unknown seed, option or records value, a lone --tls-cert, and
  // --demo-records without the demo seed.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--db"},
      {"--db", "x.sqlite", "--threads", "0"},
      {"--db", "x.sqlite", "--threads", "four"},
      {"--db", "x.sqlite", "--listen", "nonsense"},
      {"--db", "x.sqlite", "--seed", "everything"},
      {"--db", "x.sqlite", "--tls-cert", "only.pem"},
      {"--db", "postgresql://n6@db/clinic"},  // no shared secret file
      {"--db", "x.sqlite", "--unknown"},
      {"--db", "x.sqlite", "--dental-cursor-retention-seconds", "0"},
      {"--db", "x.sqlite", "--max-queue-wait-ms", "0"},
      {"--db", "x.sqlite", "--seed", "demo", "--demo-records", "some"},
      {"--db", "x.sqlite", "--demo-records", "none"},  // no demo to leave them out of
  };
  // PrintToString puts the failing argument list into the failure message.
  for (const auto& args : bad)
    EXPECT_THROW(parse_command_line(args), UsageError) << ::testing::PrintToString(args);
}

}  // namespace
}  // namespace n6::service
