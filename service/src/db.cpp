/*
 * Wraps SQLite in RAII types: a Connection opens one file in WAL mode and caches one prepared
 * handle per SQL text; a Statement borrows a cached handle and resets it when it ends; a
 * Transaction begins IMMEDIATE and rolls back unless committed. Database owns a fixed pool of
 * connections guarded by a mutex and condition variable, and a Lease puts its connection back into
 * the pool when it is destroyed. Errors from every step surface as DbError carrying the SQLite
 * result code.
 */
#include "db.hpp"

#include <sqlite3.h>

namespace n6::service::db {

namespace {
// Uses the connection's own message when a handle exists, and otherwise the generic text for the
// code; it always throws.
[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
  std::string message(what);
  message += ": ";
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DbError(message, rc);
}
}  // namespace

bool DbError::is_constraint() const {
  // Extended result codes are switched on at open, so the low byte is masked off to get the
  // primary code; a unique-key violation reduces to SQLITE_CONSTRAINT.
  return (code_ & 0xff) == SQLITE_CONSTRAINT;
}

Connection::Connection(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The open can fail and still leave a handle, so the message is read from it before it is closed
  // and nulled.
  if (rc != SQLITE_OK) {
    std::string message =
        std::string("cannot open database ") + path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError(message, rc);
  }
  sqlite3_extended_result_codes(db_, 1);
  // A locked database makes calls wait up to 5000 ms before failing as busy.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  // SQLite leaves foreign key enforcement off on each new connection, so every connection must
  // turn it on.
  exec("PRAGMA foreign_keys=ON");
}

Connection::~Connection() {
  // Cached statements are finalised before the connection is closed.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void Connection::exec(const char* sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DbError(message, rc);
  }
}

Statement Connection::prepare(std::string_view sql) {
  std::string key(sql);
  auto it = cache_.find(key);
  // A cache hit hands out the same handle for that exact SQL text without preparing again.
  if (it != cache_.end()) return Statement(*this, it->second);
  sqlite3_stmt* stmt = nullptr;
  // SQLITE_PREPARE_PERSISTENT is used because cached statements stay alive as long as the
  // connection.
  int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                              nullptr);
  if (rc != SQLITE_OK) fail(db_, rc, "prepare");
  cache_.emplace(std::move(key), stmt);
  return Statement(*this, stmt);
}

std::int64_t Connection::changes() const {
  return sqlite3_changes64(db_);
}

Statement::~Statement() {
  // A moved-from Statement has a null handle; otherwise the reset and cleared bindings leave the
  // cached handle ready for its next use.
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Statement& Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(conn_->raw(), rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the string_view need not outlive this call.
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(conn_->raw(), rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, Null) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail(conn_->raw(), rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, Null{});
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind(index, Null{});
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other result code throws, and fail never returns, so no return statement follows.
  fail(conn_->raw(), rc, "step");
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
  // A NULL column gives an empty string; fetch the text before the byte count, the order SQLite
  // documents for sizing converted text.
  const auto* data = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

std::optional<std::string> Statement::opt_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::opt_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

Transaction::Transaction(Connection& conn) : conn_(conn) {
  // IMMEDIATE takes the write lock at begin rather than at the first write.
  conn_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!done_) {
    // Rollback errors are swallowed because a destructor may run during stack unwinding and must
    // not throw.
    try {
      conn_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  conn_.exec("COMMIT");
  done_ = true;
}

Database::Database(std::string path, std::size_t pool_size) : path_(std::move(path)) {
  // A pool size of 0 becomes 1, so acquire always has a connection to wait for.
  if (pool_size == 0) pool_size = 1;
  for (std::size_t i = 0; i < pool_size; ++i) idle_.push_back(std::make_unique<Connection>(path_));
}

Database::~Database() = default;

Database::Lease::~Lease() {
  if (conn_) owner_->release(std::move(conn_));
}

Database::Lease Database::acquire() {
  std::unique_lock lock(mutex_);
  // Blocks until another thread releases a connection when all are leased.
  available_.wait(lock, [this] { return !idle_.empty(); });
  auto conn = std::move(idle_.back());
  idle_.pop_back();
  return Lease(*this, std::move(conn));
}

void Database::release(std::unique_ptr<Connection> conn) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(conn));
  }
  // Notifies after the lock is released, so the woken thread can take the mutex at once.
  available_.notify_one();
}

}  // namespace n6::service::db
