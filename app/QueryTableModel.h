// The rows and fields of the query's result set as a table model, read
// straight from the query's cursor (nothing is copied). With the query
// closed, or open on an empty result, it shows one blank row so that the
// grid keeps its blank line.
#pragma once

#include <QAbstractTableModel>
#include <QFont>

#include "data/Query.h"

namespace quillmoor::app {

class QueryTableModel : public QAbstractTableModel, private data::QueryObserver {
  Q_OBJECT

 public:
  QueryTableModel(data::Query& query, QFont titleFont, QObject* parent = nullptr);
  ~QueryTableModel() override;

  data::Query& Query() const { return query_; }
  // True while the query holds at least one row.
  bool HasRows() const;
  // The receiver of CursorMoved has caught up with the cursor: the next
  // move is announced again.
  void CursorFollowed() { cursorMoveAnnounced_ = false; }

  // While one lives, the result set's changes reach views as a single model
  // reset, begun when it is made and ended when it goes (also on a throw):
  // closing and reopening the query lays the views out once, not twice.
  class OneReset {
   public:
    explicit OneReset(QueryTableModel& model);
    ~OneReset();
    OneReset(const OneReset&) = delete;
    OneReset& operator=(const OneReset&) = delete;

   private:
    QueryTableModel& model_;
  };

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The cursor moved, the first move since CursorFollowed: a loop over
  // every row announces one, and the receiver catches up later.
  void CursorMoved();
  // The result set was opened, closed or lost rows; the model was reset.
  void DataSetReset();

 private:
  void DataSetChanged() override;
  void CurrentRowChanged(int row) override;

  data::Query& query_;
  QFont titleFont_;
  bool cursorMoveAnnounced_ = false;
  bool inOneReset_ = false;
};

}  // namespace quillmoor::app
