// The run of the program: build the window, show it, process events until
// it is closed, destroy it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/Unit1.h"

namespace quillmoor::app {

// The classic Windows look (captions on the panels' frames, raised buttons
// on the button face) unless a style was asked for with Qt's own options.
void UseClassicStyle(const QStringList& arguments);

using WindowBuilder = std::function<std::unique_ptr<TFormQuillmoor>()>;

// Returns the event loop's exit code (0 once the window is closed), or 1
// after the fatal error report when the window cannot be built. A given
// connection string replaces the design value of the connection edit.
int RunWindow(const WindowBuilder& buildWindow, const std::optional<QString>& connectionString);

}  // namespace quillmoor::app
