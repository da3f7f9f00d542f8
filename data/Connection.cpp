#include "data/Connection.h"

#include "data/ConnectionString.h"
#include "data/OdbcConnection.h"

namespace quillmoor::data {

struct Connection::State {
  QString name;
  QString connectionString;
  std::unique_ptr<OdbcConnection> live;
};

Connection::Connection(QString name) : state_(std::make_unique<State>()) { state_->name = std::move(name); }

Connection::~Connection() = default;

const QString& Connection::Name() const { return state_->name; }

void Connection::SetConnectionString(const QString& text) { state_->connectionString = text; }

const QString& Connection::ConnectionString() const { return state_->connectionString; }

bool Connection::Connected() const { return state_->live != nullptr; }

// Each attempt reads the connection string afresh (BeforeConnect may replace
// it); a failed attempt leaves the connection closed for the next one to retry.
void Connection::Open() {
  if (Connected()) return;
  if (BeforeConnect) BeforeConnect(*this);
  const OdbcLogin login = TranslateConnectionString(state_->connectionString);
  state_->live = std::make_unique<OdbcConnection>(login);
}

void Connection::Close() { state_->live.reset(); }

bool Connection::CloseIfDead() {
  if (!state_->live || !state_->live->Dead()) return false;
  Close();
  return true;
}

OdbcConnection& Connection::Live() {
  Open();
  return *state_->live;
}

}  // namespace quillmoor::data
