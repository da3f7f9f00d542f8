// The program's window, offscreen, driven the way a user drives it: set the
// edits, click a button, and let the event loop finish what the click left
// to it (the memo's text, the grid's catch-up, the paint).
#pragma once

#include <QString>
#include <memory>
#include <string>

class QPushButton;

namespace quillmoor {
class TFormQuillmoor;
}

namespace quillmoor::bench {

class WindowUnderTest {
 public:
  // Builds the window at its design values, puts connectionString into its
  // panel 1 and shows it, in the look the process set up first as the
  // program does (app::UseDesignLook). Errors the window would show in its
  // error box are kept instead, and make the click that caused them fail.
  explicit WindowUnderTest(const QString& connectionString);
  ~WindowUnderTest();

  TFormQuillmoor& Form() { return *form_; }
  void SetDatabase(const QString& name);

  // Clicks, then runs the event loop until nothing is left to do. Throws
  // std::runtime_error with the report's text if the click reported one.
  void ClickGetDataSet();
  void ClickAddRecord();

  // What the last Get DataSet left: rows in the grid's query, lines in Memo1.
  int QueryRows() const;
  int MemoLines();

 private:
  void ClickAndSettle(QPushButton* button);

  std::unique_ptr<TFormQuillmoor> form_;
};

// Processes events until none remain, deferred deletes and paints included.
void SettleEventLoop();

}  // namespace quillmoor::bench
