#include "server/engine/CatalogObjects.h"

#include "server/engine/CatalogViews.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

CatalogObject ViewObject(const CatalogViewDefinition& view) {
  return CatalogObject{view.schema, view.schema == u"sys" ? u"SYSTEM TABLE" : u"VIEW", view.objectId, view.definition};
}

}  // namespace

std::vector<CatalogObject> ListObjects(OpenDatabase& database) {
  std::vector<CatalogObject> objects;
  for (TableDef& table : LoadTables(*database.connection)) {
    int32_t id = static_cast<int32_t>(table.id);
    objects.push_back(CatalogObject{u"dbo", u"TABLE", id, std::move(table)});
  }
  for (const CatalogViewDefinition& view : CatalogViews()) objects.push_back(ViewObject(view));
  return objects;
}

std::optional<CatalogObject> FindObject(OpenDatabase& database, std::u16string_view schema,
                                        std::u16string_view name) {
  if (schema.empty() || EqualsIgnoreCase(schema, u"dbo")) {
    if (std::optional<TableDef> table = LoadTable(*database.connection, name)) {
      int32_t id = static_cast<int32_t>(table->id);
      return CatalogObject{u"dbo", u"TABLE", id, std::move(*table)};
    }
  }
  const CatalogViewDefinition* view = FindCatalogView(schema, name);
  if (!view) return std::nullopt;
  return ViewObject(*view);
}

}  // namespace quillmoor::server
