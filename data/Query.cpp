#include "data/Query.h"

#include <QLocale>
#include <algorithm>
#include <optional>

#include "data/Connection.h"
#include "data/DataError.h"
#include "data/DeleteStatement.h"
#include "data/FieldText.h"
#include "data/OdbcParameters.h"
#include "data/OdbcResultReader.h"
#include "data/OdbcStatement.h"
#include "data/ParameterScan.h"
#include "data/RowAddressLookup.h"
#include "data/RowCursor.h"

namespace quillmoor::data {

struct Query::State {
  State(QString name, Connection& connection, Query& owner)
      : name(std::move(name)), connection(connection), lines(owner), params(owner) {}
  QString name;
  Connection& connection;
  StatementLines lines;
  Parameters params;
  QString commandText;  // markers replaced by '?'
  bool active = false;
  std::vector<FieldDef> fields;
  RowStore rows;
  RowCursor cursor;
  // The parameters the result set was opened with, to describe it again.
  std::vector<ParameterValue> openedWith;
  bool addressLearned = false;
  std::optional<RowAddress> address;
  std::vector<QueryObserver*> observers;
  FieldTextFormatter formatter{QLocale::system()};
};

namespace {

// The value as the parameter's DataType sends it; no type or no value is NULL.
ParameterValue ValueToSend(const Parameter& p, const QString& owner) {
  if (p.dataType == DataType::Unknown || std::holds_alternative<std::monostate>(p.value)) return std::monostate{};
  if (p.dataType == DataType::WideString) {
    if (const auto* text = std::get_if<QString>(&p.value)) return *text;
  } else if (const auto* moment = std::get_if<QDateTime>(&p.value)) {
    if (!moment->isValid()) return std::monostate{};
    const QDateTime local = moment->toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return Timestamp{static_cast<int16_t>(d.year()), static_cast<uint8_t>(d.month()), static_cast<uint8_t>(d.day()),
                     static_cast<uint8_t>(t.hour()), static_cast<uint8_t>(t.minute()), static_cast<uint8_t>(t.second()),
                     static_cast<uint32_t>(t.msec()) * 1000000u};
  }
  throw DataError(QStringLiteral("%1: Parameter '%2' holds a value of another type than its DataType").arg(owner, p.name));
}

std::vector<ParameterValue> ValuesToSend(const std::vector<Parameter>& parameters, const QString& owner) {
  std::vector<ParameterValue> values;
  values.reserve(parameters.size());
  for (const auto& p : parameters) values.push_back(ValueToSend(p, owner));
  return values;
}

}  // namespace

// ---- StatementLines ----

void StatementLines::Clear() {
  lines_.clear();
  owner_.LinesChanged();
}

void StatementLines::Add(const QString& line) {
  lines_.append(line);
  owner_.LinesChanged();
}

QString StatementLines::Text() const {
  QString text;
  for (const QString& line : lines_) text += line + u"\r\n"_qs;
  return text;
}

// ---- Parameters ----

int Parameters::Count() const { return static_cast<int>(list_.size()); }

Parameter& Parameters::At(int index) { return list_.at(index); }

Parameter& Parameters::ParamByName(const QString& name) {
  for (auto& p : list_)
    if (p.name.compare(name, Qt::CaseInsensitive) == 0) return p;
  throw DataError(QStringLiteral("%1: Parameter '%2' not found").arg(owner_.Name(), name));
}

// ---- Field ----

const FieldDef& Field::Def() const { return query_->state_->fields.at(column_); }

QString Field::AsWideText() const { return query_->CellText(query_->CurrentRow(), column_); }

QStringView Field::AsWideTextView(std::vector<char16_t>& scratch) const {
  return query_->CellTextView(query_->CurrentRow(), column_, scratch);
}

bool Field::IsNull() const {
  const int row = query_->CurrentRow();
  return query_->HoldsCell(row, column_) && query_->state_->rows.IsNull(row, column_);
}

// ---- Query ----

Query::Query(QString name, Connection& connection)
    : state_(std::make_unique<State>(std::move(name), connection, *this)) {}

Query::~Query() = default;

const QString& Query::Name() const { return state_->name; }
StatementLines& Query::SQL() { return state_->lines; }
Parameters& Query::Params() { return state_->params; }
bool Query::Active() const { return state_->active; }

// Any change of the lines closes the result set and gives a fresh parameter
// list, one per marker, so types and values are set after the last line.
void Query::LinesChanged() {
  Close();
  const ScannedCommand scanned = ScanParameters(state_->lines.Text());
  state_->commandText = scanned.text;
  state_->params.list_.clear();
  for (const QString& name : scanned.names) state_->params.list_.push_back(Parameter{name, DataType::Unknown, {}});
}

namespace {

// Runs a request over the connection. When it fails because the link to the
// server is gone, the connection is closed (the request's statement handle is
// already freed by then), so the next need connects afresh; the driver's own
// text for a broken link is often a bare "Unknown error", so it is replaced
// by the standard one for that state.
template <typename Request>
auto OnConnection(Connection& connection, Request&& request) {
  try {
    return request();
  } catch (const DataError& error) {
    if (!connection.CloseIfDead() || error.fromServer()) throw;
    throw DataError(u"Communication link failure"_qs);
  }
}

}  // namespace

long long Query::ExecSQL() {
  std::vector<ParameterValue> values = ValuesToSend(state_->params.list_, state_->name);
  return OnConnection(state_->connection, [&] {
    OdbcStatement statement(state_->connection.Live());
    BoundParameters bound(statement, std::move(values));
    statement.ExecDirect(state_->commandText);
    // Every result is consumed so that an error of a later statement surfaces.
    long long affected = statement.AffectedRows();
    while (statement.MoreResults()) {
      const long long count = statement.AffectedRows();
      if (count >= 0) affected = count;
    }
    return affected;
  });
}

void Query::Open() {
  Close();
  std::vector<ParameterValue> values = ValuesToSend(state_->params.list_, state_->name);
  ResultSet result;
  OnConnection(state_->connection, [&] {
    OdbcStatement statement(state_->connection.Live());
    BoundParameters bound(statement, values);
    statement.ExecDirect(state_->commandText);
    const DataError noRows(state_->name + u": CommandText does not return a result set"_qs);
    // Results without columns (the database switch, row counts) are passed over.
    while (statement.ResultColumnCount() == 0) {
      bool more = false;
      try {
        more = statement.MoreResults();
      } catch (const DataError&) {
        throw noRows;
      }
      if (!more) throw noRows;
    }
    result = ReadResultSet(statement, state_->name);
    // The rest of the batch runs to its end; the connection is free afterwards.
    while (statement.MoreResults()) {
    }
  });

  state_->fields = std::move(result.fields);
  state_->rows = std::move(result.rows);
  state_->openedWith = std::move(values);
  state_->cursor.Reset(state_->rows.RowCount());
  state_->active = true;
  for (auto* o : state_->observers) o->DataSetChanged();
}

void Query::Close() {
  if (!state_->active) return;
  state_->active = false;
  state_->fields.clear();
  state_->rows = RowStore();
  state_->openedWith.clear();
  state_->addressLearned = false;
  state_->address.reset();
  state_->cursor.Reset(0);
  for (auto* o : state_->observers) o->DataSetChanged();
}

namespace {
[[noreturn]] void ClosedDataSet(const QString& name) {
  throw DataError(name + u": Cannot perform this operation on a closed dataset"_qs);
}
}  // namespace

void Query::First() {
  if (!state_->active) ClosedDataSet(state_->name);
  state_->cursor.First();
  for (auto* o : state_->observers) o->CurrentRowChanged(state_->cursor.Current());
}

void Query::Next() {
  if (!state_->active) ClosedDataSet(state_->name);
  state_->cursor.Next();
  for (auto* o : state_->observers) o->CurrentRowChanged(state_->cursor.Current());
}

void Query::MoveTo(int row) {
  if (!state_->active) return;
  state_->cursor.MoveTo(row);
  for (auto* o : state_->observers) o->CurrentRowChanged(state_->cursor.Current());
}

bool Query::Eof() const { return !state_->active || state_->cursor.Eof(); }
int Query::RecordCount() const { return state_->active ? state_->rows.RowCount() : 0; }
int Query::CurrentRow() const { return state_->active ? state_->cursor.Current() : -1; }
int Query::FieldCount() const { return static_cast<int>(state_->fields.size()); }

Field Query::FieldAt(int column) const {
  if (column < 0 || column >= FieldCount())
    throw DataError(QStringLiteral("%1: Field index %2 out of range").arg(state_->name).arg(column));
  return Field(*this, column);
}

Field Query::FieldByName(const QString& name) const {
  const auto& fields = state_->fields;
  for (std::size_t c = 0; c < fields.size(); ++c)
    if (fields[c].name.compare(name, Qt::CaseInsensitive) == 0) return Field(*this, static_cast<int>(c));
  throw DataError(QStringLiteral("%1: Field '%2' not found").arg(state_->name, name));
}

bool Query::HoldsCell(int row, int column) const {
  return state_->active && row >= 0 && row < state_->rows.RowCount() && column >= 0 && column < FieldCount();
}

QString Query::CellText(int row, int column) const {
  if (!HoldsCell(row, column)) return {};
  return state_->formatter.Text(*state_->fields[column].type, state_->rows, row, column);
}

QStringView Query::CellTextView(int row, int column, std::vector<char16_t>& scratch) const {
  if (!HoldsCell(row, column)) return {};
  return state_->formatter.TextView(*state_->fields[column].type, state_->rows, row, column, scratch);
}

bool Query::CanModify() {
  if (!state_->active) return false;
  if (!state_->addressLearned) LearnRowAddress();
  return state_->address.has_value();
}

// Once per result set. A connection on which the describing settings could
// not be switched off again is closed, so that nothing else runs under them.
void Query::LearnRowAddress() {
  try {
    OnConnection(state_->connection, [&] {
      state_->address = LookUpRowAddress(state_->connection.Live(), state_->commandText, state_->openedWith,
                                         state_->fields);
    });
  } catch (const DataError&) {
    state_->connection.Close();
    throw;
  }
  state_->addressLearned = true;
}

// Deletes through a parameterised statement on the row's key values, then
// drops the row from the store; the cursor lands on the row that followed.
void Query::Delete() {
  if (!state_->active) ClosedDataSet(state_->name);
  const int row = state_->cursor.Current();
  if (row < 0) throw DataError(state_->name + u": Cannot perform this operation on an empty dataset"_qs);
  if (!CanModify()) throw DataError(state_->name + u": Cannot modify a read-only dataset"_qs);
  const RowAddress& address = *state_->address;
  const RowStore& rows = state_->rows;
  std::vector<ParameterValue> keys;
  for (int column : address.keyColumns) {
    if (rows.IsNull(row, column)) throw DataError(state_->name + u": The row has no key value to delete it by"_qs);
    switch (rows.TypeOf(column)) {
      case StoredType::Integer: case StoredType::Boolean: keys.emplace_back(rows.Integer(row, column)); break;
      case StoredType::DateTime: keys.emplace_back(rows.TimestampAt(row, column)); break;
      case StoredType::Text: keys.emplace_back(rows.Text(row, column)); break;
    }
  }
  OnConnection(state_->connection, [&] {
    OdbcStatement statement(state_->connection.Live());
    BoundParameters bound(statement, std::move(keys));
    statement.ExecDirect(DeleteStatementText(address));
    const long long affected = statement.AffectedRows();
    while (statement.MoreResults()) {
    }
    if (affected == 0)
      throw DataError(state_->name + u": The row to delete no longer exists in the table"_qs);
  });
  state_->rows.RemoveRow(row);
  state_->cursor.RowRemoved(row);
  for (auto* o : state_->observers) o->DataSetChanged();
  for (auto* o : state_->observers) o->CurrentRowChanged(state_->cursor.Current());
}

void Query::AddObserver(QueryObserver* observer) { state_->observers.push_back(observer); }

void Query::RemoveObserver(QueryObserver* observer) {
  auto& list = state_->observers;
  list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

}  // namespace quillmoor::data
