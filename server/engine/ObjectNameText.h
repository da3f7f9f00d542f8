// Object names given as text, as OBJECT_ID('MyDb.dbo.[My Table]') and RPC
// procedure names ("[MyDb]..sp_tables") carry them.
#pragma once

#include <optional>
#include <string_view>

#include "server/engine/Ast.h"

namespace quillmoor::server {

// [[server.]database.]schema.]name, each part bare, [bracketed] or "quoted";
// empty parts stay empty (MyDb..T). nullopt for an unclosed delimiter or
// more than four parts.
std::optional<ObjectName> ParseObjectNameText(std::u16string_view text);

}  // namespace quillmoor::server
