// ADOQuery1: statement lines, parameters derived from them, and a client-side
// cursor over the first row set of the batch.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <variant>
#include <vector>

namespace quillmoor::data {

class Connection;
class Query;

// The query's SQL list. Every change closes an open result set and derives
// the command text and the parameters afresh.
class StatementLines {
 public:
  void Clear();
  void Add(const QString& line);
  const QStringList& Lines() const { return lines_; }
  // Every line followed by CR LF.
  QString Text() const;

 private:
  friend class Query;
  explicit StatementLines(Query& owner) : owner_(owner) {}
  Query& owner_;
  QStringList lines_;
};

enum class DataType { Unknown, WideString, DateTime };

struct Parameter {
  QString name;
  DataType dataType = DataType::Unknown;
  // Null (std::monostate) at first; then text or a local date-time.
  std::variant<std::monostate, QString, QDateTime> value;
};

class Parameters {
 public:
  int Count() const;
  Parameter& At(int index);
  // Matched without regard to case; throws "ADOQuery1: Parameter 'x' not found".
  Parameter& ParamByName(const QString& name);

 private:
  friend class Query;
  explicit Parameters(Query& owner) : owner_(owner) {}
  Query& owner_;
  std::vector<Parameter> list_;
};

enum class FieldKind {
  AutoIncrement, Integer, WideString, String, Boolean, DateTime, Date, Time, Decimal, Float, Guid, Bytes, Other
};

struct FieldType;

struct FieldDef {
  QString name;  // as the server delivers it
  FieldKind kind = FieldKind::Other;
  bool readOnly = false;
  // How the column was read and how its values read as text (FieldTypes.h).
  const FieldType* type = nullptr;
};

class Field {
 public:
  const FieldDef& Def() const;
  // The current row's value as text: integers in decimal, text as stored,
  // date-times in the user's locale (short date, then the long time unless
  // it is midnight), NULL as an empty text.
  QString AsWideText() const;
  // The same text without a string of its own, for reading many rows: a
  // view of the stored text, or of scratch holding the formatted value.
  // Valid until the query changes or scratch is used again.
  QStringView AsWideTextView(std::vector<char16_t>& scratch) const;
  // True when the current row holds NULL, whose text is empty like that of
  // an empty text (false when there is no current row).
  bool IsNull() const;

 private:
  friend class Query;
  Field(const Query& query, int column) : query_(&query), column_(column) {}
  const Query* query_;
  int column_;
};

// Told of changes so that a grid can follow the query.
class QueryObserver {
 public:
  virtual ~QueryObserver() = default;
  virtual void DataSetChanged() = 0;          // opened, closed, or rows removed
  virtual void CurrentRowChanged(int row) = 0;  // the cursor moved
};

class Query {
 public:
  Query(QString name, Connection& connection);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  const QString& Name() const;
  StatementLines& SQL();
  Parameters& Params();

  // Runs the batch to its end; returns the affected row count (or -1).
  long long ExecSQL();
  // Runs the batch and keeps its first row set, every row fetched.
  void Open();
  void Close();
  bool Active() const;

  // Cursor: First, Next, Eof as ADO's client cursor behaves.
  void First();
  void Next();
  bool Eof() const;
  int RecordCount() const;
  int CurrentRow() const;  // -1 when there is no current row
  void MoveTo(int row);    // a click or key in the grid

  int FieldCount() const;
  Field FieldAt(int column) const;
  // Throws "ADOQuery1: Field 'x' not found" (also on a closed query).
  Field FieldByName(const QString& name) const;
  // Text of any cell, for the grid, by the same rules as Field::AsWideText.
  QString CellText(int row, int column) const;
  // The same text as a view: see Field::AsWideTextView.
  QStringView CellTextView(int row, int column, std::vector<char16_t>& scratch) const;

  // True when the rows come from one table whose key columns they hold. The
  // first call on a result set asks the server (see LookUpRowAddress).
  bool CanModify();
  // Deletes the current row from the table through its key.
  void Delete();

  void AddObserver(QueryObserver* observer);
  void RemoveObserver(QueryObserver* observer);

 private:
  friend class StatementLines;
  friend class Field;
  void LinesChanged();
  bool HoldsCell(int row, int column) const;
  void LearnRowAddress();
  struct State;
  std::unique_ptr<State> state_;
};

// DataSource1: what the grid is bound to.
class DataSource {
 public:
  explicit DataSource(Query* dataSet) : dataSet_(dataSet) {}
  Query* DataSet() const { return dataSet_; }

 private:
  Query* dataSet_;
};

}  // namespace quillmoor::data
