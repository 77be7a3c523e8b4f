/*
 * Relays realtime events between service processes through PostgreSQL NOTIFY, on a channel derived
 * from the current schema. send wraps each event with this process's random origin id and notifies
 * through a pooled connection. A listener thread, started by the constructor, holds its own libpq
 * connection, runs LISTEN, and passes events from other origins to the publisher. The thread and
 * the object coordinate through the stopping_ and listening_ flags.
 */
#include "realtime/postgres_relay.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <iostream>

#include "common/security.hpp"
#include "db/database.hpp"
#include "realtime/publisher.hpp"

namespace n6::service {

namespace {

// NOTIFY payloads must stay below 8000 bytes.
constexpr std::size_t kMaxPayload = 7900;

std::string channel_for(db::Database& database) {
  auto conn = database.acquire();
  auto stmt = conn->prepare("SELECT current_schema()");
  // Falls back to "public" when the query returns no row.
  std::string schema = stmt.step() ? stmt.text(0) : "public";
  std::string channel = "n6_realtime_";
  // Characters outside [a-z0-9_] are dropped: schema "Test-A1" becomes "n6_realtime_est1".
  for (char c : schema)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') channel.push_back(c);
  // Cut to 63 bytes, PostgreSQL's identifier length.
  return channel.substr(0, 63);
}

}  // namespace

PostgresRelay::PostgresRelay(db::Database& database, Publisher& publisher)
    : database_(database),
      publisher_(publisher),
      origin_(security::uuid_v4()),
      channel_(channel_for(database)) {
  listener_ = std::thread([this] { listen_loop(); });
  // Serve only once events of the other processes can arrive (a few seconds at most).
  for (int i = 0; i < 500 && !listening_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

PostgresRelay::~PostgresRelay() {
  stopping_ = true;
  if (listener_.joinable()) listener_.join();
}

void PostgresRelay::send(const Json& event) {
  // The listener's connection also receives this process's own notifications, so the origin lets
  // it skip them.
  Json wrapped = {{"origin", origin_}, {"event", event}};
  std::string payload = wrapped.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Oversized events are logged and dropped, not split. Local delivery by the publisher is
  // unaffected.
  if (payload.size() > kMaxPayload) {
    std::cerr << "n6-clinic-service: realtime event too large to relay (" << payload.size() << " bytes)"
              << std::endl;
    return;
  }
  auto conn = database_.acquire();
  conn->prepare("SELECT pg_notify(?, ?)").bind_all(channel_, payload).run();
}

void PostgresRelay::listen_loop() {
  auto backoff = std::chrono::milliseconds(100);
  while (!stopping_) {
    PGconn* conn = PQconnectdb(database_.location().c_str());
    if (PQstatus(conn) == CONNECTION_OK) {
      backoff = std::chrono::milliseconds(100);
      // The channel holds only [a-z0-9_]; quoted as an identifier all the same.
      PGresult* listen = PQexec(conn, ("LISTEN \"" + channel_ + "\"").c_str());
      const bool listening = listen && PQresultStatus(listen) == PGRES_COMMAND_OK;
      if (listen) PQclear(listen);
      // Set only after LISTEN succeeds, which releases the constructor's wait.
      listening_ = listening;
      while (listening && !stopping_ && PQstatus(conn) == CONNECTION_OK) {
        pollfd fd{PQsocket(conn), POLLIN, 0};
        // The 200 ms timeout lets the loop notice stopping_ even when no notifications arrive.
        int ready = ::poll(&fd, 1, 200);
        if (ready < 0) break;
        if (ready == 0) continue;
        if (!PQconsumeInput(conn)) break;
        while (PGnotify* note = PQnotifies(conn)) {
          // Parsed without exceptions. Unreadable payloads come back discarded and are skipped, as
          // are this process's own events.
          auto wrapped = Json::parse(note->extra, nullptr, false);
          PQfreemem(note);
          if (wrapped.is_discarded() || wrapped.value("origin", "") == origin_) continue;
          try {
            publisher_.deliver(wrapped.value("event", Json::object()));
          } catch (const std::exception& error) {
            std::cerr << "n6-clinic-service: relayed realtime event failed: " << error.what() << std::endl;
          }
        }
      }
    }
    // Runs even when the connect failed, freeing the libpq connection object.
    PQfinish(conn);
    if (stopping_) break;
    // Lost the connection: try again, a little later each time.
    for (auto waited = std::chrono::milliseconds(0); waited < backoff && !stopping_;
         waited += std::chrono::milliseconds(50))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Waits grow 100, 200, 400 … 3200 ms, then stay at the 5000 ms cap. A successful reconnect
    // resets them to 100.
    backoff = std::min(backoff * 2, std::chrono::milliseconds(5000));
  }
}

}  // namespace n6::service
