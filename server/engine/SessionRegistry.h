// The sessions the engine serves, as sp_who lists them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/common/SessionSource.h"

namespace quillmoor::server {

struct SessionActivity {
  int32_t spid = 0;
  ClientIdentity client;
  std::u16string database;
  bool busy = false;  // a request is running
  Timestamp lastBatch{};  // when the session logged in or its latest request began (sp_who2's LastBatch)
};

class SessionRegistry {
 public:
  // A session's place in the registry; destroying it takes the session out.
  class Entry {
   public:
    Entry(SessionRegistry& registry, int32_t spid) : registry_(registry), spid_(spid) {}
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    // Called as each request starts and ends.
    void Update(const std::u16string& database, bool busy);

   private:
    SessionRegistry& registry_;
    int32_t spid_;
  };

  std::unique_ptr<Entry> Add(int32_t spid, ClientIdentity client, std::u16string database);
  // Every session, by spid.
  std::vector<SessionActivity> Snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, SessionActivity> sessions_;
};

}  // namespace quillmoor::server
