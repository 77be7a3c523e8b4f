/*
 * Implements the database layer over backend interfaces: a Statement wraps a backend statement and
 * hands it back to its Connection's idle cache when it ends, and Connection keeps at most four
 * idle statements per SQL text. Transactions nest through the connection's depth counter, using a
 * real transaction at depth 0 and a savepoint deeper down. Database owns every connection in all_
 * and lends them from idle_; a thread-local list of held leases makes a repeated acquire on the
 * same thread return the connection it already holds, and a connection that reports itself
 * unhealthy is replaced before it is lent.
 */
#include "db/database.hpp"

#include <algorithm>

namespace n6::service::db {

// ---------------------------------------------------------------------------------------------
// Statement

Statement::~Statement() {
  // A moved-from Statement has a null backend and gives nothing back.
  if (backend_) owner_->give_back(std::move(sql_), std::move(backend_));
}

Statement& Statement::bind(int index, std::int64_t value) {
  backend_->bind_int64(index, value);
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  backend_->bind_text(index, value);
  return *this;
}

Statement& Statement::bind(int index, Null) {
  backend_->bind_null(index);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, Null{});
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind(index, Null{});
}

bool Statement::step() {
  return backend_->step();
}

std::int64_t Statement::run() {
  while (step()) {
  }
  // The change count is read only after the statement has stepped to completion.
  return backend_->changes();
}

bool Statement::is_null(int column) const {
  return backend_->is_null(column);
}

std::int64_t Statement::int64(int column) const {
  return backend_->int64(column);
}

std::string Statement::text(int column) const {
  return backend_->text(column);
}

std::optional<std::string> Statement::opt_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::opt_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

int Statement::column(std::string_view name) const {
  const int index = backend_->column_index(name);
  if (index < 0)
    throw DbError("no result column " + std::string(name) + " in: " + sql_, DbError::Kind::Other);
  return index;
}

// ---------------------------------------------------------------------------------------------
// Connection

Statement Connection::prepare(std::string_view sql) {
  std::string key(sql);
  auto it = idle_.find(key);
  // A list can exist but be empty when all its statements are out; then a fresh statement is
  // prepared.
  if (it != idle_.end() && !it->second.empty()) {
    auto statement = std::move(it->second.back());
    it->second.pop_back();
    return Statement(*this, std::move(key), std::move(statement));
  }
  auto statement = backend_->prepare(key);
  return Statement(*this, std::move(key), std::move(statement));
}

void Connection::give_back(std::string sql, std::unique_ptr<StatementBackend> statement) {
  try {
    statement->reset();
  } catch (...) {
    return;  // a statement that cannot be reset is not reused
  }
  auto& list = idle_[std::move(sql)];
  // Keeps up to four idle statements per SQL; any beyond that is destroyed here.
  if (list.size() < 4) list.push_back(std::move(statement));
}

// ---------------------------------------------------------------------------------------------
// Transaction

namespace {
std::string savepoint_name(int level) {
  // For example, level 1 gives "n6_sp1", so each nesting depth has its own savepoint name.
  return "n6_sp" + std::to_string(level);
}
}  // namespace

// The level is the depth before this transaction: the outermost gets 0 and a BEGIN, one nested
// inside gets 1 and a savepoint.
Transaction::Transaction(Connection& conn) : conn_(conn), level_(conn.depth_) {
  if (level_ == 0)
    conn_.exec(conn_.dialect() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
  else
    conn_.exec("SAVEPOINT " + savepoint_name(level_));
  ++conn_.depth_;
}

Transaction::~Transaction() {
  if (done_) return;
  // The depth is lowered before the rollback, so it stays right even when the rollback fails.
  --conn_.depth_;
  try {
    if (level_ == 0) {
      conn_.exec("ROLLBACK");
    } else {
      // ROLLBACK TO leaves the savepoint open, so it is released right after.
      conn_.exec("ROLLBACK TO SAVEPOINT " + savepoint_name(level_));
      conn_.exec("RELEASE SAVEPOINT " + savepoint_name(level_));
    }
  } catch (...) {
  }
}

void Transaction::commit() {
  // A nested commit only releases its savepoint; its changes still end with the outer transaction.
  conn_.exec(level_ == 0 ? std::string("COMMIT") : "RELEASE SAVEPOINT " + savepoint_name(level_));
  done_ = true;
  --conn_.depth_;
}

void lock_for_update(Connection& conn, std::string_view key) {
  // Nothing to do on SQLite, where the transaction already holds the write lock; the PostgreSQL
  // advisory lock lasts until the transaction ends.
  if (conn.dialect() != Dialect::Postgres) return;
  auto stmt = conn.prepare("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))");
  stmt.bind(1, key);
  stmt.run();
}

// ---------------------------------------------------------------------------------------------
// Database

namespace {
// The leases this thread holds, innermost last.
thread_local std::vector<std::pair<const Database*, Connection*>> held_leases;

std::string without_credentials(const std::string& location) {
  auto scheme = location.find("://");
  auto at = location.find('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return location;
  return location.substr(0, scheme + 3) + "…" + location.substr(at);
}
}  // namespace

bool Database::is_postgres_url(std::string_view location) {
  // rfind from position 0 is a prefix test.
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

Database::Database(std::string location, std::size_t pool_size)
    : location_(std::move(location)),
      display_name_(without_credentials(location_)),
      dialect_(is_postgres_url(location_) ? Dialect::Postgres : Dialect::Sqlite) {
  pool_size = std::max<std::size_t>(pool_size, 1);
  for (std::size_t i = 0; i < pool_size; ++i) {
    // all_ owns every connection; idle_ holds plain pointers to the ones not lent out.
    all_.push_back(open());
    idle_.push_back(all_.back().get());
  }
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::open() const {
  return std::make_unique<Connection>(dialect_ == Dialect::Postgres ? open_postgres(location_)
                                                                    : open_sqlite(location_));
}

Database::Lease::~Lease() {
  // A borrowed lease shares a connection the outer lease will return, so it returns nothing
  // itself.
  if (conn_ && !borrowed_) owner_->release(conn_);
}

Database::Lease Database::acquire() {
  // A nested acquire on this thread returns the held connection without locking or waiting.
  for (const auto& [owner, conn] : held_leases)
    if (owner == this) return Lease(this, conn, true);
  Connection* conn = nullptr;
  {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty(); });
    conn = idle_.back();
    idle_.pop_back();
  }
  // The health check and reconnect run outside the lock so other threads are not held up; the
  // replacement takes the old connection's slot, which destroys the old one.
  if (!conn->healthy()) {
    // A connection the server dropped (restart, idle time-out): open a new one in its place.
    try {
      auto fresh = open();
      std::lock_guard lock(mutex_);
      for (auto& slot : all_)
        if (slot.get() == conn) {
          slot = std::move(fresh);
          conn = slot.get();
          break;
        }
    } catch (...) {
      // When reopening fails, the old connection goes back to idle so the pool keeps its size, and
      // the error propagates.
      release_unheld(conn);
      throw;
    }
  }
  // Recorded so a later acquire from this thread finds this connection.
  held_leases.emplace_back(this, conn);
  return Lease(this, conn, false);
}

void Database::release(Connection* conn) {
  auto it = std::find_if(held_leases.begin(), held_leases.end(),
                         [&](const auto& entry) { return entry.first == this && entry.second == conn; });
  if (it != held_leases.end()) held_leases.erase(it);
  release_unheld(conn);
}

void Database::release_unheld(Connection* conn) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(conn);
  }
  available_.notify_one();
}

}  // namespace n6::service::db
