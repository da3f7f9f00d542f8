// The system functions and @@globals that drivers and tools ask a server
// about itself: SERVERPROPERTY, DATABASEPROPERTYEX, DB_ID, DB_NAME, OBJECT_ID, OBJECT_NAME,
// USER_NAME, SUSER_SNAME, HOST_NAME, APP_NAME, @@MAX_PRECISION and
// @@MICROSOFTVERSION.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <span>

#include "server/engine/Convert.h"
#include "server/engine/ScalarFunctions.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

// Their rows of the scalar functions' table (ScalarFunctions.h).
std::span<const ScalarFunction> SystemFunctionRows();

// The @@global of that (folded) name, or nullopt when it is none of these.
std::optional<TypedValue> EvaluateSystemGlobal(std::u16string_view name, const SessionState& session);

}  // namespace quillmoor::server
