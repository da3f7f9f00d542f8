// sp_helptext: the text that defines an object. Tables and the catalogue
// views have none to show here (15197); a name that is no object of the
// database is 15009.
#include "server/engine/CatalogCall.h"
#include "server/common/Errors.h"
#include "server/engine/ObjectNameText.h"
#include "server/common/Text.h"

namespace quillmoor::server {

int32_t HelpText(CatalogCall& call) {
  const Parameter* argument = call.Argument(u"objname");
  if (IsNull(argument)) throw errors::ProcedureExpects(call.procedure.name, u"@objname");
  std::u16string written = TextArgument(argument);
  std::optional<ObjectName> name = ParseObjectNameText(written);
  if (name && !name->database.empty() && !EqualsIgnoreCase(name->database, call.database.name))
    throw errors::QualifierNotCurrentDatabase();
  if (!name || !FindObject(call.database, name->schema, name->name))
    throw errors::NoSuchObjectForOperation(written, call.database.name);
  throw errors::NoTextForObject(written);
}

}  // namespace quillmoor::server
