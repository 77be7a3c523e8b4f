// SQLite backend: WAL journal, foreign keys on, a busy time-out for writers.
#include <sqlite3.h>

#include "db/database.hpp"

namespace n6::service::db {

namespace {

// Extended result codes are switched on for every connection, so only the low byte, the primary
// code, is compared. SQLITE_CONSTRAINT_UNIQUE (2067) masks to SQLITE_CONSTRAINT (19) and becomes
// Constraint.
DbError::Kind kind_of(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
      return DbError::Kind::Constraint;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DbError::Kind::Busy;
    default:
      return DbError::Kind::Other;
  }
}

// With no handle, the message comes from the result code alone.
[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
  std::string message(what);
  message += ": ";
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DbError(message, kind_of(rc));
}

// Wraps one prepared statement, finalised in the destructor. It shares the connection's handle,
// from which error text and change counts are read.
class SqliteStatement final : public StatementBackend {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  void bind_int64(int index, std::int64_t value) override { check(sqlite3_bind_int64(stmt_, index, value)); }
  void bind_text(int index, std::string_view value) override {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end once this call returns.
    check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  void bind_null(int index) override { check(sqlite3_bind_null(stmt_, index)); }

  bool step() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
      // Read only when the statement finishes, from the connection's last completed insert, update
      // or delete; until then changes() gives 0.
      changes_ = sqlite3_changes64(db_);
      return false;
    }
    fail(db_, rc, "step");
  }
  bool is_null(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::int64_t int64(int column) const override { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) const override {
    // Text is fetched before its byte count. A NULL column gives a null pointer and so an empty
    // string.
    const auto* data = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
  }
  int column_index(std::string_view name) const override {
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i)
      if (const char* column = sqlite3_column_name(stmt_, i); column && name == column) return i;
    return -1;
  }
  std::int64_t changes() const override { return changes_; }
  void reset() override {
    // Rewinds the statement and sets every parameter back to NULL, ready to be bound and stepped
    // again.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    changes_ = 0;
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, rc, "bind");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::int64_t changes_ = 0;
};

// SQLite has no row locks: a transaction holds the database's one write lock, which makes
// "FOR UPDATE" (needed by PostgreSQL) unnecessary here, and SQLite would not parse it.
std::string for_sqlite(std::string_view sql) {
  // Every occurrence is removed, searching again from the same place, so "SELECT … WHERE id = ?
  // FOR UPDATE" becomes "SELECT … WHERE id = ?". The match is case-sensitive and needs the leading
  // space.
  std::string out(sql);
  const std::string_view marker = " FOR UPDATE";
  for (auto pos = out.find(marker); pos != std::string::npos; pos = out.find(marker, pos))
    out.erase(pos, marker.size());
  return out;
}

class SqliteConnection final : public ConnectionBackend {
 public:
  explicit SqliteConnection(const std::string& path) {
    // NOMUTEX opens the connection without its own lock, so one connection must not be used by two
    // threads at once.
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string message =
          "cannot open database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
      // Open can hand back a handle even when it fails; closing it frees it and is harmless when
      // it is null.
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError(message, DbError::Kind::Other);
    }
    sqlite3_extended_result_codes(db_, 1);
    // A connection waits up to five seconds for another's write lock before failing with
    // SQLITE_BUSY, which kind_of reports as Busy.
    sqlite3_busy_timeout(db_, 5000);
    // WAL lets readers carry on while one writer writes. Foreign-key checks are per connection and
    // stay off unless set at each open.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
  }
  ~SqliteConnection() override { sqlite3_close(db_); }

  Dialect dialect() const override { return Dialect::Sqlite; }

  void exec(std::string_view sql) override {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      throw DbError(message, kind_of(rc));
    }
  }

  std::unique_ptr<StatementBackend> prepare(std::string_view sql) override {
    const std::string text = for_sqlite(sql);
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so the copy is read whole, and only the first statement in the text is
    // prepared. The persistent flag tells SQLite the statement will be kept and reused.
    int rc = sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "prepare");
    return std::make_unique<SqliteStatement>(db_, stmt);
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<ConnectionBackend> open_sqlite(const std::string& path) {
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace n6::service::db
