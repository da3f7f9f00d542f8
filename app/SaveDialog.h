// A save-file dialog with nothing preset: no title of its own, no file
// types, no default extension, no question when the file exists. It
// remembers the full path chosen last and opens on it the next time.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace quillmoor::app {

class SaveDialog {
 public:
  // Shows the dialog on lastFileName; the chosen full path, or nothing when
  // the user cancels. Tests put a scripted chooser in place of the system's.
  using Chooser = std::function<std::optional<QString>(QWidget* owner, const QString& lastFileName)>;

  SaveDialog();
  void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

  // Modal; true when the user confirmed a file, then FileName() is its path.
  bool Execute(QWidget* owner);
  const QString& FileName() const { return fileName_; }

 private:
  Chooser chooser_;
  QString fileName_;
};

}  // namespace quillmoor::app
