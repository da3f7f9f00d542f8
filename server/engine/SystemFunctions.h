// The system functions and @@globals that drivers and tools ask a server
// about itself: SERVERPROPERTY, DATABASEPROPERTYEX, DB_ID, DB_NAME, OBJECT_ID, OBJECT_NAME,
// USER_NAME, SUSER_SNAME, HOST_NAME, APP_NAME, @@MAX_PRECISION and
// @@MICROSOFTVERSION.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "server/engine/Convert.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

bool IsSystemFunction(std::u16string_view name);  // name folded to lower case

// The function's value for its evaluated arguments; throws 174 when it takes
// none and is given some. name must be one IsSystemFunction knows.
TypedValue EvaluateSystemFunction(std::u16string_view name, const std::vector<TypedValue>& arguments,
                                  SessionState& session);

// The @@global of that (folded) name, or nullopt when it is none of these.
std::optional<TypedValue> EvaluateSystemGlobal(std::u16string_view name, const SessionState& session);

}  // namespace quillmoor::server
