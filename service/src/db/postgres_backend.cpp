// PostgreSQL backend over libpq. Statements are prepared once per connection; parameters
// travel as text and PostgreSQL infers their types from the statement; results come as text.
#include <libpq-fe.h>

#include <charconv>
#include <optional>
#include <vector>

#include "db/database.hpp"

namespace n6::service::db {

namespace {

// Maps a SQLSTATE to the service's error kinds. Any code of class "23" is a constraint failure and
// the three listed codes are contention. A missing state, as when there was no result to read it
// from, or any other code, is Other.
DbError::Kind kind_of_state(const char* state) {
  if (!state) return DbError::Kind::Other;
  std::string_view s(state);
  if (s.rfind("23", 0) == 0) return DbError::Kind::Constraint;  // integrity constraint violation
  if (s == "40001" || s == "40P01" || s == "55P03")
    return DbError::Kind::Busy;  // serialisation, deadlock, lock
  return DbError::Kind::Other;
}

// Builds the DbError for a failed call and takes ownership of `result`, clearing it before
// throwing so callers never free it. With no result, the connection's own message is used and the
// kind falls back to Other.
[[noreturn]] void fail_result(PGresult* result, PGconn* conn, std::string_view what) {
  std::string message(what);
  message += ": ";
  const char* text = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  message += text && *text ? text : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  auto kind = kind_of_state(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr);
  if (result) PQclear(result);
  throw DbError(message, kind);
}

// The one place where the service's SQL meets PostgreSQL's: `?` placeholders become $1, $2, …
// (outside quoted text), and LIKE becomes ILIKE, which matches SQLite's case-insensitive LIKE.
std::string for_postgres(std::string_view sql, int& parameters) {
  // For example, "a LIKE ? AND b = ?" becomes "a ILIKE $1 AND b = $2", and parameters ends at 2. A
  // doubled quote inside text closes and reopens the quote, so the text stays quoted. The LIKE
  // match needs upper case and a space on each side.
  std::string out;
  out.reserve(sql.size() + 16);
  parameters = 0;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      out.push_back(c);
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out.push_back(c);
    } else if (c == '?') {
      out += "$" + std::to_string(++parameters);
    } else if (sql.compare(i, 6, " LIKE ") == 0) {
      out += " ILIKE ";
      // The match spans six characters; skipping five here plus the loop's ++i lands just past the
      // trailing space already written.
      i += 5;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Wraps one server-side prepared statement whose parameter texts wait in values_ until execute. It
// keeps the raw connection pointer and runs DEALLOCATE on it when destroyed, so it must be
// destroyed before its PostgresConnection.
class PostgresStatement final : public StatementBackend {
 public:
  PostgresStatement(PGconn* conn, std::string name, int parameters)
      : conn_(conn), name_(std::move(name)), values_(static_cast<std::size_t>(parameters)) {}
  ~PostgresStatement() override {
    clear_result();
    // Frees the server's side too; fails harmlessly inside a transaction that failed.
    if (PGresult* result = PQexec(conn_, ("DEALLOCATE " + name_).c_str())) PQclear(result);
  }

  // Integers travel as decimal text and the server types them from the statement. Indices are
  // 1-based, matching the $n numbering.
  void bind_int64(int index, std::int64_t value) override { slot(index) = std::to_string(value); }
  void bind_text(int index, std::string_view value) override { slot(index) = std::string(value); }
  // An empty slot is handed to libpq as a null pointer, which it sends as SQL NULL.
  void bind_null(int index) override { slot(index).reset(); }

  // The statement runs on the first step after a reset, and the whole result arrives at once;
  // later steps only move row_. With two rows, steps give rows 0 and 1, the third sets row_ to 2
  // and returns false, and further steps stay false without running again.
  bool step() override {
    if (!result_) execute();
    if (row_ + 1 >= PQntuples(result_)) {
      row_ = PQntuples(result_);
      return false;
    }
    ++row_;
    return true;
  }
  bool is_null(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
  std::int64_t int64(int column) const override {
    const char* text = PQgetvalue(result_, row_, column);
    std::int64_t value = 0;
    // A null column reads as empty text, so from_chars parses nothing and 0 is returned;
    // non-numeric text gives 0 the same way.
    std::from_chars(text, text + std::char_traits<char>::length(text), value);
    return value;
  }
  std::string text(int column) const override {
    return std::string(PQgetvalue(result_, row_, column),
                       static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }
  int column_index(std::string_view name) const override {
    // Column names are known only after execution, so before the first step this returns -1,
    // whereas SQLite knows them after prepare.
    if (!result_) return -1;
    const int count = PQnfields(result_);
    for (int i = 0; i < count; ++i)
      if (const char* column = PQfname(result_, i); column && name == column) return i;
    return -1;
  }
  std::int64_t changes() const override { return changes_; }
  // Clears the bindings as well as the result, so every parameter must be bound again before the
  // next step.
  void reset() override {
    clear_result();
    for (auto& value : values_) value.reset();
    changes_ = 0;
  }

 private:
  std::optional<std::string>& slot(int index) {
    if (index < 1 || static_cast<std::size_t>(index) > values_.size())
      throw DbError("bind: parameter " + std::to_string(index) + " out of range", DbError::Kind::Other);
    return values_[static_cast<std::size_t>(index - 1)];
  }

  void execute() {
    std::vector<const char*> raw;
    raw.reserve(values_.size());
    // raw points into values_, which stays unchanged until PQexecPrepared returns.
    for (const auto& value : values_) raw.push_back(value ? value->c_str() : nullptr);
    PGresult* result =
        PQexecPrepared(conn_, name_.c_str(), static_cast<int>(raw.size()), raw.data(), nullptr, nullptr, 0);
    auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail_result(result, conn_, "execute");
    result_ = result;
    row_ = -1;
    // PQcmdTuples gives the affected-row count as text, empty for commands that report none, which
    // leaves changes_ at 0. Unlike SQLite, the count is ready right after execution.
    const char* tuples = PQcmdTuples(result_);
    changes_ = 0;
    if (tuples && *tuples) std::from_chars(tuples, tuples + std::char_traits<char>::length(tuples), changes_);
  }

  void clear_result() {
    if (result_) PQclear(result_);
    result_ = nullptr;
    row_ = -1;
  }

  PGconn* conn_;
  std::string name_;
  std::vector<std::optional<std::string>> values_;
  PGresult* result_ = nullptr;
  int row_ = -1;
  std::int64_t changes_ = 0;
};

// Discards server notices, which libpq would otherwise print to stderr.
void ignore_notice(void*, const char*) {}

class PostgresConnection final : public ConnectionBackend {
 public:
  // PQconnectdb returns a connection object even when connecting fails and null only when out of
  // memory, so a failed object is finished here before throwing.
  explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = "cannot connect to PostgreSQL: ";
      message += conn_ ? PQerrorMessage(conn_) : "out of memory";
      while (!message.empty() && message.back() == '\n') message.pop_back();
      if (conn_) PQfinish(conn_);
      conn_ = nullptr;
      throw DbError(message, DbError::Kind::Other);
    }
    PQsetNoticeProcessor(conn_, ignore_notice, nullptr);
    // Text columns and parameters then travel as UTF-8.
    exec("SET client_encoding = 'UTF8'");
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::Postgres; }

  void exec(std::string_view sql) override {
    std::string text(sql);
    PGresult* result = PQexec(conn_, text.c_str());
    auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail_result(result, conn_, "exec");
    PQclear(result);
  }

  std::unique_ptr<StatementBackend> prepare(std::string_view sql) override {
    int parameters = 0;
    const std::string text = for_postgres(sql, parameters);
    // A per-connection counter gives each prepared statement a name no earlier statement on this
    // connection had.
    std::string name = "n6_" + std::to_string(++prepared_);
    // No parameter types are passed, so PostgreSQL infers each $n from its use in the statement.
    PGresult* result = PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) fail_result(result, conn_, "prepare");
    PQclear(result);
    return std::make_unique<PostgresStatement>(conn_, std::move(name), parameters);
  }

  bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

 private:
  PGconn* conn_ = nullptr;
  std::uint64_t prepared_ = 0;
};

}  // namespace

std::unique_ptr<ConnectionBackend> open_postgres(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

}  // namespace n6::service::db
