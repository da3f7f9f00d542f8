#include "app/QueryTableModel.h"

#include "data/FieldTypes.h"

namespace quillmoor::app {

QueryTableModel::QueryTableModel(data::Query& query, QFont titleFont, QObject* parent)
    : QAbstractTableModel(parent), query_(query), titleFont_(std::move(titleFont)) {
  query_.AddObserver(this);
}

QueryTableModel::~QueryTableModel() { query_.RemoveObserver(this); }

bool QueryTableModel::HasRows() const { return query_.Active() && query_.RecordCount() > 0; }

int QueryTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return HasRows() ? query_.RecordCount() : 1;
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return query_.Active() && query_.FieldCount() > 0 ? query_.FieldCount() : 1;
}

// Numbers stand at the right of their cells, everything else at the left.
QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
  if (!HasRows() || index.column() >= query_.FieldCount()) return {};
  if (role == Qt::DisplayRole) return query_.CellText(index.row(), index.column());
  if (role != Qt::TextAlignmentRole) return {};
  const bool number = query_.FieldAt(index.column()).Def().type->rightAligned;
  return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) return {};
  if (role == Qt::FontRole) return titleFont_;
  if (role != Qt::DisplayRole || !query_.Active() || section >= query_.FieldCount()) return {};
  return query_.FieldAt(section).Def().name;
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The blank row of a closed or empty result cannot be selected.
  return HasRows() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QueryTableModel::OneReset::OneReset(QueryTableModel& model) : model_(model) {
  model_.beginResetModel();
  model_.inOneReset_ = true;
}

QueryTableModel::OneReset::~OneReset() {
  model_.inOneReset_ = false;
  model_.endResetModel();
  emit model_.DataSetReset();
}

void QueryTableModel::DataSetChanged() {
  if (inOneReset_) return;
  beginResetModel();
  endResetModel();
  emit DataSetReset();
}

void QueryTableModel::CurrentRowChanged(int) {
  if (cursorMoveAnnounced_) return;
  cursorMoveAnnounced_ = true;
  emit CursorMoved();
}

}  // namespace quillmoor::app
