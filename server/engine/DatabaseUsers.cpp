#include "server/engine/DatabaseUsers.h"

#include <algorithm>
#include <utility>

namespace quillmoor::server {

DatabaseUse::~DatabaseUse() { users_.Leave(this); }

std::vector<std::string> DatabaseUse::TakeDroppedTables() {
  std::lock_guard lock(users_.mutex_);
  return std::exchange(droppedTables_, {});
}

std::unique_ptr<DatabaseUse> DatabaseUsers::Enter(const std::u16string& key) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[key];
  if (entry.dropping) return nullptr;
  std::unique_ptr<DatabaseUse> use(new DatabaseUse(*this, key));
  entry.uses.push_back(use.get());
  return use;
}

void DatabaseUsers::Leave(DatabaseUse* use) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(use->key_);
  if (found == entries_.end()) return;
  std::erase(found->second.uses, use);
  if (found->second.uses.empty() && !found->second.dropping) entries_.erase(found);
}

DatabaseUsers::Reservation DatabaseUsers::BeginDrop(const std::u16string& key) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[key];
  if (entry.dropping) return Reservation::BeingDropped;
  if (!entry.uses.empty()) return Reservation::InUse;
  entry.dropping = true;
  return Reservation::Reserved;
}

void DatabaseUsers::EndDrop(const std::u16string& key) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return;
  found->second.dropping = false;
  if (found->second.uses.empty()) entries_.erase(found);
}

void DatabaseUsers::TableDropped(const std::u16string& key, const std::string& physical) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return;
  for (DatabaseUse* use : found->second.uses) use->droppedTables_.push_back(physical);
}

}  // namespace quillmoor::server
