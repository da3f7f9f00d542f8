// sp_helptext: the text that defines an object. A DEFAULT constraint shows
// its kept text; tables and the catalogue views have none to show here
// (15197); a name that is no object of the database is 15009.
#include "server/engine/CatalogCall.h"
#include "server/engine/CatalogResults.h"
#include "server/common/Errors.h"
#include "server/engine/ObjectNameText.h"
#include "server/common/Text.h"

namespace quillmoor::server {

int32_t HelpText(CatalogCall& call) {
  const Parameter* argument = call.Argument(u"objname");
  if (IsNull(argument)) throw SqlError(Msg::ProcedureExpects, call.procedure.name, u"@objname");
  std::u16string written = TextArgument(argument);
  std::optional<ObjectName> name = ParseObjectNameText(written);
  if (name && !name->database.empty() && !EqualsIgnoreCase(name->database, call.database.name))
    throw SqlError(Msg::QualifierNotCurrentDatabase);
  if (name && (name->schema.empty() || EqualsIgnoreCase(name->schema, u"dbo")))
    for (const CatalogObject& object : ListObjects(call.database))
      for (const ColumnDef& column : object.table.columns)
        if (column.defaultValue && EqualsIgnoreCase(column.defaultValue->name, name->name)) {
          SendRowSet(call.session, call.sink, {ResultColumn(u"Text", SqlType::NVarChar, 255, true)},
                     {{column.defaultValue->definition}});
          return 0;
        }
  if (!name || !FindObject(call.database, name->schema, name->name))
    throw SqlError(Msg::NoSuchObjectForOperation, written, call.database.name);
  throw SqlError(Msg::NoTextForObject, written);
}

}  // namespace quillmoor::server
