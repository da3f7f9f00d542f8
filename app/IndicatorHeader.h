// The grid's indicator column: a narrow row header that draws an arrow at
// the current row and no text.
#pragma once

#include <QHeaderView>

namespace quillmoor::app {

class IndicatorHeader : public QHeaderView {
 public:
  explicit IndicatorHeader(QWidget* parent = nullptr);

  // The row that shows the arrow, or -1 for none.
  void SetArrowRow(int row);
  int ArrowRow() const { return arrowRow_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Every section is a row of the fixed height and shows no text, so no
  // section is measured through the style (the grid asks for all of them
  // whenever its rows change).
  QSize sectionSizeFromContents(int logicalIndex) const override;

 private:
  int arrowRow_ = -1;
};

}  // namespace quillmoor::app
