#include "server/engine/SessionRegistry.h"

#include "server/common/DateTime.h"

namespace quillmoor::server {

SessionRegistry::Entry::~Entry() {
  std::lock_guard lock(registry_.mutex_);
  registry_.sessions_.erase(spid_);
}

void SessionRegistry::Entry::Update(const std::u16string& database, bool busy) {
  std::lock_guard lock(registry_.mutex_);
  SessionActivity& activity = registry_.sessions_[spid_];
  activity.database = database;
  if (busy && !activity.busy) activity.lastBatch = LocalNow();
  activity.busy = busy;
}

std::unique_ptr<SessionRegistry::Entry> SessionRegistry::Add(int32_t spid, ClientIdentity client,
                                                             std::u16string database) {
  std::lock_guard lock(mutex_);
  sessions_[spid] = SessionActivity{spid, std::move(client), std::move(database), false, LocalNow()};
  return std::make_unique<Entry>(*this, spid);
}

std::vector<SessionActivity> SessionRegistry::Snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<SessionActivity> all;
  for (const auto& [spid, activity] : sessions_) all.push_back(activity);
  return all;
}

}  // namespace quillmoor::server
