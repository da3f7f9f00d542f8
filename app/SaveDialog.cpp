#include "app/SaveDialog.h"

#include <QFileDialog>

namespace quillmoor::app {

namespace {

std::optional<QString> SystemChooser(QWidget* owner, const QString& lastFileName) {
  const QString chosen = QFileDialog::getSaveFileName(owner, QString(), lastFileName, QString(), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

}  // namespace

SaveDialog::SaveDialog() : chooser_(SystemChooser) {}

bool SaveDialog::Execute(QWidget* owner) {
  const std::optional<QString> chosen = chooser_(owner, fileName_);
  if (!chosen) return false;
  fileName_ = *chosen;
  return true;
}

}  // namespace quillmoor::app
