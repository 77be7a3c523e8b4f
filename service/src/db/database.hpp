// The service's database access: one interface over SQLite (embedded, the default) and
// PostgreSQL. Statements are written once with `?` placeholders; each backend turns them
// into its own form (the dialect differences live in the backends and in dialect.hpp).
// Every value is bound as a parameter; there is no string formatting of input into SQL.
//
// A connection pool hands connections out as leases. A thread that already holds a lease
// of a pool gets the same connection again (so a repository method may call another one,
// even inside a transaction, without waiting for a second connection). Prepared statements
// are cached per connection; two live uses of the same SQL get two statements.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace n6::service::db {

enum class Dialect { Sqlite, Postgres };

class DbError : public std::runtime_error {
 public:
  enum class Kind { Other, Constraint, Busy };
  DbError(const std::string& message, Kind kind) : std::runtime_error(message), kind_(kind) {}
  bool is_constraint() const { return kind_ == Kind::Constraint; }
  // A lock or serialisation conflict: the work may succeed when tried again.
  bool is_busy() const { return kind_ == Kind::Busy; }

 private:
  Kind kind_;
};

struct Null {};

// What a backend implements for one prepared statement.
class StatementBackend {
 public:
  virtual ~StatementBackend() = default;
  virtual void bind_int64(int index, std::int64_t value) = 0;
  virtual void bind_text(int index, std::string_view value) = 0;
  virtual void bind_null(int index) = 0;
  // Runs the statement on the first call; true while a row is available.
  virtual bool step() = 0;
  virtual bool is_null(int column) const = 0;
  virtual std::int64_t int64(int column) const = 0;
  virtual std::string text(int column) const = 0;
  // The position of the result column of that name, or -1 when there is none.
  virtual int column_index(std::string_view name) const = 0;
  // Rows changed by the last run.
  virtual std::int64_t changes() const = 0;
  // Ends a use: drops results and bindings, ready to run again.
  virtual void reset() = 0;
};

// What a backend implements for one connection.
class ConnectionBackend {
 public:
  virtual ~ConnectionBackend() = default;
  virtual Dialect dialect() const = 0;
  // Runs SQL without parameters (may hold several statements).
  virtual void exec(std::string_view sql) = 0;
  virtual std::unique_ptr<StatementBackend> prepare(std::string_view sql) = 0;
  // Whether the connection still works (a broken PostgreSQL connection is replaced).
  virtual bool healthy() const { return true; }
};

class Connection;

class Statement {
 public:
  Statement(Connection& owner, std::string sql, std::unique_ptr<StatementBackend> backend)
      : owner_(&owner), sql_(std::move(sql)), backend_(std::move(backend)) {}
  ~Statement();
  Statement(Statement&& other) noexcept = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  // Binding by 1-based position.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, Null);
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind(int index, const std::optional<std::int64_t>& value);

  template <typename... Args>
  Statement& bind_all(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }

  // Steps once: true while a row is available.
  bool step();
  // Runs a statement that returns no rows; returns the number of rows it changed.
  std::int64_t run();

  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  std::string text(int column) const;
  std::optional<std::string> opt_text(int column) const;
  std::optional<std::int64_t> opt_int64(int column) const;
  // The position of the result column of that name (rows are read by column name where a table's
  // columns are listed once); throws when the statement has no such column.
  int column(std::string_view name) const;

 private:
  Connection* owner_;
  std::string sql_;
  std::unique_ptr<StatementBackend> backend_;
};

class Connection {
 public:
  explicit Connection(std::unique_ptr<ConnectionBackend> backend) : backend_(std::move(backend)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Dialect dialect() const { return backend_->dialect(); }
  void exec(std::string_view sql) { backend_->exec(sql); }
  // A statement from this connection's cache, or a new one when every cached statement of
  // that SQL is in use. It goes back to the cache when the Statement ends.
  Statement prepare(std::string_view sql);
  bool healthy() const { return backend_->healthy(); }

  // Transaction nesting (see Transaction).
  int transaction_depth() const { return depth_; }

 private:
  friend class Statement;
  friend class Transaction;
  void give_back(std::string sql, std::unique_ptr<StatementBackend> statement);

  std::unique_ptr<ConnectionBackend> backend_;
  std::unordered_map<std::string, std::vector<std::unique_ptr<StatementBackend>>> idle_;
  int depth_ = 0;
};

// A transaction, or a savepoint inside one when the connection is in a transaction already.
// Rolls back when it ends without commit(). SQLite begins with a write lock (IMMEDIATE), so
// writers never deadlock on a lock upgrade.
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  int level_;
  bool done_ = false;
};

// Serialises read-modify-write work on `key` until the end of the current transaction.
// SQLite transactions already hold the one write lock; PostgreSQL takes an advisory lock.
void lock_for_update(Connection& conn, std::string_view key);

// A fixed pool of connections to one database.
class Database {
 public:
  // `location` is a SQLite file path, or a "postgresql://" (or "postgres://") URL.
  Database(std::string location, std::size_t pool_size);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  class Lease {
   public:
    Lease(Database* owner, Connection* conn, bool borrowed)
        : owner_(owner), conn_(conn), borrowed_(borrowed) {}
    Lease(Lease&& other) noexcept
        : owner_(other.owner_), conn_(std::exchange(other.conn_, nullptr)), borrowed_(other.borrowed_) {}
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();
    Connection& operator*() { return *conn_; }
    Connection* operator->() { return conn_; }

   private:
    Database* owner_;
    Connection* conn_;
    bool borrowed_;
  };

  // A connection for this thread: the one it holds already, or one from the pool.
  Lease acquire();
  Dialect dialect() const { return dialect_; }
  bool is_postgres() const { return dialect_ == Dialect::Postgres; }
  // The location without credentials, for messages.
  const std::string& display_name() const { return display_name_; }
  const std::string& location() const { return location_; }

  static bool is_postgres_url(std::string_view location);

 private:
  void release(Connection* conn);
  void release_unheld(Connection* conn);
  std::unique_ptr<Connection> open() const;

  std::string location_;
  std::string display_name_;
  Dialect dialect_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::vector<Connection*> idle_;
};

// Backends (one translation unit each).
std::unique_ptr<ConnectionBackend> open_sqlite(const std::string& path);
std::unique_ptr<ConnectionBackend> open_postgres(const std::string& url);

}  // namespace n6::service::db
