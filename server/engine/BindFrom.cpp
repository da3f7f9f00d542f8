#include "server/engine/BoundFrom.h"

#include "server/engine/CatalogViews.h"
#include "server/common/Errors.h"
#include "server/engine/StackRoom.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// The SQLite alias of the join's k-th table, which qualifies its columns.
std::string SqlAlias(size_t k) { return "qm_s" + std::to_string(k); }

const char* SqlJoin(JoinClause::Kind kind) {
  switch (kind) {
    case JoinClause::Kind::Inner:
      return " INNER JOIN ";
    case JoinClause::Kind::Left:
      return " LEFT JOIN ";
    case JoinClause::Kind::Right:
      return " RIGHT JOIN ";
    case JoinClause::Kind::Full:
      return " FULL JOIN ";
  }
  return " INNER JOIN ";
}

ResolvedTable ResolveSource(SessionState& session, const ObjectName& name) {
  std::optional<ResolvedTable> view = ResolveCatalogView(session, name);
  return view ? std::move(*view) : ResolveTable(session, name);
}

// The columns of sources [first, last) may hold NULL where no row matched.
void MakeNullable(JoinShape& shape, size_t first, size_t last) {
  for (size_t k = first; k < last; ++k)
    for (size_t i = 0; i < shape.sources[k].count; ++i) shape.table.columns[shape.sources[k].first + i].nullable = true;
}

// Every column of a condition tested row by row must be one of the tables
// joined so far, as for a condition SQLite tests.
void ResolveColumnsOf(const Expr& e, const TableScope& scope) {
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  if (e.kind == Expr::Kind::Column) ResolveColumn(e, scope);
  for (const Expr& argument : e.args) ResolveColumnsOf(argument, scope);
}

}  // namespace

JoinShape ShapeOfJoin(const SelectStatement& s, const std::vector<const TableDef*>& tables) {
  JoinShape shape;
  shape.table.name = tables.front()->name;
  for (size_t k = 0; k < tables.size(); ++k) {
    const std::u16string& alias = k == 0 ? s.alias : s.joins[k - 1].alias;
    ScopeSource source{tables[k]->name, alias, shape.table.columns.size(), tables[k]->columns.size()};
    for (const ScopeSource& earlier : shape.sources)
      if (EqualsIgnoreCase(earlier.Exposed(), source.Exposed()))
        throw SqlError(Msg::DuplicateExposedNames, earlier.Exposed(), source.Exposed());
    for (ColumnDef column : tables[k]->columns) {
      column.physical = SqlAlias(k) + "." + column.physical;
      shape.table.columns.push_back(std::move(column));
    }
    shape.sources.push_back(std::move(source));
    if (k == 0) continue;
    JoinClause::Kind kind = s.joins[k - 1].kind;
    if (kind == JoinClause::Kind::Left || kind == JoinClause::Kind::Full) MakeNullable(shape, k, k + 1);
    if (kind == JoinClause::Kind::Right || kind == JoinClause::Kind::Full) MakeNullable(shape, 0, k);
  }
  return shape;
}

std::unique_ptr<BoundFrom> BindFrom(ExecutionContext& context, const SelectStatement& s) {
  auto from = std::make_unique<BoundFrom>();
  from->resolved = ResolveSource(context.session, *s.from);
  from->alias = s.alias;
  from->where = s.where ? &*s.where : nullptr;
  if (s.joins.empty()) return from;

  std::vector<ResolvedTable> tables;
  tables.push_back(std::move(from->resolved));
  for (const JoinClause& join : s.joins) {
    tables.push_back(ResolveSource(context.session, join.table));
    if (tables.back().database != tables.front().database)
      throw SqlError(Msg::UnsupportedJoin, u"tables of two databases");
  }
  std::vector<const TableDef*> definitions;
  for (const ResolvedTable& table : tables) definitions.push_back(&table.table);
  JoinShape shape = ShapeOfJoin(s, definitions);
  from->sources = std::move(shape.sources);
  from->resolved = ResolvedTable{tables.front().database, std::move(shape.table), tables.front().qualifiedName};

  // Each ON sees the tables joined so far.
  std::string text = tables.front().table.physical + " AS " + SqlAlias(0);
  std::vector<Expr> rowConditions;
  std::vector<ScopeSource> visible{from->sources.front()};
  for (size_t k = 1; k < tables.size(); ++k) {
    const JoinClause& join = s.joins[k - 1];
    visible.push_back(from->sources[k]);
    TableScope scope{from->resolved.table, {}, &visible};
    text += SqlJoin(join.kind) + tables[k].table.physical + " AS " + SqlAlias(k) + " ON ";
    if (TranslatesToSql(join.on)) {
      text += TranslateCondition(join.on, scope, context, from->binds);
    } else {
      // An inner join's condition means the same in the WHERE, which tests
      // it row by row; an outer join's cannot move there.
      if (join.kind != JoinClause::Kind::Inner)
        throw SqlError(Msg::UnsupportedJoin,
                       u"on a condition other than comparisons of columns and constants in an outer join");
      ResolveColumnsOf(join.on, scope);
      rowConditions.push_back(join.on);
      text += "1";
    }
  }
  from->resolved.table.physical = std::move(text);
  if (!rowConditions.empty()) {
    if (s.where) rowConditions.push_back(*s.where);
    Expr all;
    all.kind = Expr::Kind::And;
    all.args = std::move(rowConditions);
    from->combinedWhere = all.args.size() == 1 ? std::move(all.args.front()) : std::move(all);
    from->where = &*from->combinedWhere;
  }
  return from;
}

}  // namespace quillmoor::server
