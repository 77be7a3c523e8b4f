// Carries realtime events between service processes on one PostgreSQL database: events
// published here go out with NOTIFY; a listener thread with its own connection hands the
// events of the other processes to this process's publisher.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "common/common.hpp"

namespace n6::service {

namespace db {
class Database;
}
class Publisher;

class PostgresRelay {
 public:
  // The channel is named after the database's current schema, so processes on one schema
  // share it and other schemas (other services, parallel tests) stay apart.
  PostgresRelay(db::Database& database, Publisher& publisher);
  ~PostgresRelay();
  PostgresRelay(const PostgresRelay&) = delete;
  PostgresRelay& operator=(const PostgresRelay&) = delete;

  // Sends an event to the other processes (it reaches them when the current transaction, if
  // any, commits).
  void send(const Json& event);
  const std::string& channel() const { return channel_; }

 private:
  void listen_loop();

  db::Database& database_;
  Publisher& publisher_;
  std::string origin_;
  std::string channel_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listening_{false};
  std::thread listener_;
};

}  // namespace n6::service
