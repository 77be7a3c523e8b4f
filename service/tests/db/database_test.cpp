// The database layer: migrations, statements, leases and transactions, on the store the
// tests run against (SQLite, or PostgreSQL with N6_TEST_POSTGRES_URL).
#include <gtest/gtest.h>

#include <future>

#include "db/database.hpp"
#include "db/migrations.hpp"
#include "support/test_service.hpp"

namespace n6::service::db {
namespace {

// The id is a BIGINT primary key, so inserting an id twice fails; the transaction and constraint
// tests rely on that failure.
constexpr std::string_view kItems = "CREATE TABLE items (id BIGINT PRIMARY KEY, name TEXT NOT NULL)";

// Each Fixture gets its own temporary directory and test database and a pool of `pool` connections
// (two by default). It migrates the "items" area to step 1 before any test body runs.
struct Fixture {
  test::TempDir dir;
  test::TestDatabase database{dir.path()};
  std::unique_ptr<Database> db;

  explicit Fixture(std::size_t pool = 2) {
    db = std::make_unique<Database>(database.location(), pool);
    Migrations m;
    m.add("items", {{1, kItems}});
    m.apply(*db, 1);
  }
  // Takes its own lease, so tests call it only after their own lease and transaction scopes have
  // closed. It then reads what was committed.
  std::int64_t count() {
    auto conn = db->acquire();
    auto stmt = conn->prepare("SELECT COUNT(*) FROM items");
    stmt.step();
    return stmt.int64(0);
  }
  void insert(Connection& conn, int id, const std::string& name) {
    // Binds id and name to the two placeholders in order and runs without reading rows. A repeated
    // id throws DbError.
    conn.prepare("INSERT INTO items (id, name) VALUES (?, ?)").bind_all(id, name).run();
  }
};

// Three steps across two areas apply on first open. A reopened database applies none, because
// every step is already recorded. Bad numbering is refused when the area is added, before any
// apply.
TEST(Migrations, ApplyOnceInOrderAndRefuseMisnumberedSteps) {
  test::TempDir dir;
  test::TestDatabase database(dir.path());
  Migrations m;
  m.add("first", {{1, kItems}, {2, "CREATE INDEX items_name ON items(name)"}});
  m.add("second",
        {{1, "CREATE TABLE tags (item_id BIGINT NOT NULL REFERENCES items(id), tag TEXT NOT NULL)"}});
  {
    // The scope closes this Database before reopening, so `again` sees only what was persisted.
    Database db(database.location(), 1);
    EXPECT_EQ(m.apply(db, 1), 3);
    EXPECT_EQ(m.applied_count(db), 3);
  }
  Database again(database.location(), 1);
  EXPECT_EQ(m.apply(again, 2), 0);
  EXPECT_EQ(m.applied_count(again), m.known_count());

  Migrations bad;
  // Steps 1 and 3 skip 2, so add throws at once. Adding the area name "twice" a second time throws
  // too.
  EXPECT_THROW(bad.add("gap", {{1, kItems}, {3, kItems}}), std::logic_error);
  bad.add("twice", {{1, kItems}});
  EXPECT_THROW(bad.add("twice", {{1, kItems}}), std::logic_error);
}

TEST(Statements, TwoLiveUsesOfOneQueryAreIndependent) {
  Fixture f;
  auto conn = f.db->acquire();
  for (int i = 1; i <= 3; ++i) f.insert(*conn, i, "item " + std::to_string(i));
  const char* sql = "SELECT id FROM items WHERE id >= ? ORDER BY id";
  auto outer = conn->prepare(sql);
  outer.bind(1, 1);
  std::vector<std::int64_t> seen;
  // Each pass prepares the same SQL again with its own binding of 3. The outer cursor must still
  // yield 1, 2, 3.
  while (outer.step()) {
    // The same SQL while the first use is still reading its rows.
    auto inner = conn->prepare(sql);
    inner.bind(1, 3);
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.int64(0), 3);
    seen.push_back(outer.int64(0));
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(Leases, ANestedAcquireOnOneThreadReusesItsConnectionEvenWithAPoolOfOne) {
  Fixture f(1);
  // With a pool of one, a nested acquire that waited for a free connection would block forever.
  // Running on another thread with a bounded wait turns that into a failure instead of a hang.
  auto done = std::async(std::launch::async, [&] {
    auto outer = f.db->acquire();
    Transaction tx(*outer);
    f.insert(*outer, 1, "outer");
    {
      // A repository method calling another one: same connection, same transaction.
      auto inner = f.db->acquire();
      // Equal addresses show that the inner lease is the same connection object.
      EXPECT_EQ(&*inner, &*outer);
      f.insert(*inner, 2, "inner");
    }
    tx.commit();
  });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "nested acquire deadlocked";
  done.get();
  EXPECT_EQ(f.count(), 2);
  // Another thread gets the connection once the lease ended.
  EXPECT_EQ(std::async(std::launch::async, [&] { return f.count(); }).get(), 2);
}

// The inner Transaction is a savepoint. The duplicate id 1 throws, and leaving without commit
// undoes row 2 but keeps rows 1 and 3, so the count is 2. A dropped outer transaction discards row
// 4.
TEST(Transactions, NestedOnesAreSavepointsAndAFailedOneKeepsTheOuterWork) {
  Fixture f;
  {
    auto conn = f.db->acquire();
    Transaction outer(*conn);
    f.insert(*conn, 1, "kept");
    {
      Transaction inner(*conn);
      f.insert(*conn, 2, "rolled back");
      EXPECT_THROW(f.insert(*conn, 1, "duplicate"), DbError);
    }  // ends without commit: back to the savepoint
    f.insert(*conn, 3, "after");
    outer.commit();
  }
  EXPECT_EQ(f.count(), 2);
  {
    auto conn = f.db->acquire();
    Transaction dropped(*conn);
    f.insert(*conn, 4, "never committed");
  }
  EXPECT_EQ(f.count(), 2);
}

TEST(Statements, ConstraintFailuresAreReportedAsSuch) {
  Fixture f;
  auto conn = f.db->acquire();
  f.insert(*conn, 1, "one");
  try {
    f.insert(*conn, 1, "again");
    FAIL() << "duplicate key accepted";
  } catch (const DbError& error) {
    // A duplicate key must be classed as a constraint failure, not as a generic error.
    EXPECT_TRUE(error.is_constraint()) << error.what();
  }
  // Text with quotes and placeholders' marks is a value, never SQL.
  f.insert(*conn, 2, "it's ? a $1 'test'");
  auto stmt = conn->prepare("SELECT name FROM items WHERE id = ?");
  stmt.bind(1, 2);
  ASSERT_TRUE(stmt.step());
  EXPECT_EQ(stmt.text(0), "it's ? a $1 'test'");
}

}  // namespace
}  // namespace n6::service::db
