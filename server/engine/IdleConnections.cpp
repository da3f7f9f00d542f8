#include "server/engine/IdleConnections.h"

#include <vector>

#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// Enough for the sessions that come and go on one database between their
// requests; each kept connection keeps its page cache, so not many more.
constexpr size_t kKeptPerDatabase = 4;
constexpr size_t kKeptInAll = 16;

}  // namespace

// The newest connection first, as its pages are the likeliest to be current.
// Connections whose file moved are taken out and closed (outside the lock,
// as closing may checkpoint).
std::unique_ptr<SqliteConnection> IdleConnections::Take(const DatabaseEntry& entry, TableCache& tables) {
  const std::u16string key = FoldCase(entry.name);
  std::vector<std::unique_ptr<SqliteConnection>> moved;
  std::unique_ptr<SqliteConnection> found;
  {
    std::lock_guard lock(mutex_);
    for (auto it = kept_.end(); it != kept_.begin();) {
      --it;
      if (it->key != key || it->token != entry.token) continue;
      std::unique_ptr<SqliteConnection> connection = std::move(it->connection);
      TableCache kept = std::move(it->tables);
      it = kept_.erase(it);
      if (connection->FileMoved()) {
        moved.push_back(std::move(connection));
        continue;
      }
      found = std::move(connection);
      tables = std::move(kept);
      break;
    }
  }
  return found;
}

void IdleConnections::Give(const DatabaseEntry& entry, std::unique_ptr<SqliteConnection> connection,
                           TableCache tables) {
  if (connection->InTransaction()) return;
  connection->InterruptWhen(nullptr, nullptr);
  std::vector<std::unique_ptr<SqliteConnection>> closing;
  {
    std::lock_guard lock(mutex_);
    const std::u16string key = FoldCase(entry.name);
    size_t ofDatabase = 0;
    for (const Kept& kept : kept_) ofDatabase += kept.key == key ? 1 : 0;
    for (auto it = kept_.begin(); it != kept_.end() && ofDatabase >= kKeptPerDatabase;) {
      if (it->key != key) {
        ++it;
        continue;
      }
      closing.push_back(std::move(it->connection));
      it = kept_.erase(it);
      --ofDatabase;
    }
    kept_.push_back(Kept{key, entry.token, std::move(connection), std::move(tables)});
    while (kept_.size() > kKeptInAll) {
      closing.push_back(std::move(kept_.front().connection));
      kept_.pop_front();
    }
  }
}

void IdleConnections::Forget(const std::u16string& key) {
  std::vector<std::unique_ptr<SqliteConnection>> closing;
  std::lock_guard lock(mutex_);
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->key == key) {
      closing.push_back(std::move(it->connection));
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  // Closed once the lock is let go and before this returns, as the drop
  // deletes the files next.
}

void IdleConnections::TableDropped(const std::u16string& key, const std::string& physical) {
  std::lock_guard lock(mutex_);
  for (Kept& kept : kept_)
    if (kept.key == key) kept.connection->ForgetStatementsOn(physical);
}

DatabaseConnection::~DatabaseConnection() { GiveBack(); }

DatabaseConnection& DatabaseConnection::operator=(DatabaseConnection&& other) noexcept {
  if (this != &other) {
    GiveBack();
    connection_ = std::move(other.connection_);
    tables_ = std::move(other.tables_);
    idle_ = other.idle_;
    entry_ = std::move(other.entry_);
  }
  return *this;
}

// Giving back must not throw (it runs in destructors); a connection that
// cannot be kept is closed instead.
void DatabaseConnection::GiveBack() {
  if (!connection_) return;
  if (!idle_) {
    connection_.reset();
    return;
  }
  try {
    idle_->Give(entry_, std::move(connection_), std::move(tables_));
  } catch (...) {
    connection_.reset();
  }
}

}  // namespace quillmoor::server
