// The run of the program: build the window, show it, process events until
// it is closed, destroy it.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/Unit1.h"
#include "app/launch/FontConfigLoad.h"

namespace quillmoor::app {

// Whether the command line asks Qt for a style: -style NAME or -style=NAME,
// with one dash or two, read as Qt reads them (an empty name asks for none).
// Qt takes its own options out of argc and argv while the application is
// constructed, so this has to be asked before.
bool AsksForStyle(int argc, const char* const* argv);

// The program's look, once the application is constructed: the classic
// Windows style (captions on the panels' frames, raised buttons on the button
// face) unless a style was asked for, on the command line (styleAsked) or in
// QT_STYLE_OVERRIDE; then the design font, once fontConfigLoad (when given:
// the load the launcher started) has finished.
void UseDesignLook(bool styleAsked, FontConfigLoad* fontConfigLoad = nullptr);

using WindowBuilder = std::function<std::unique_ptr<TFormQuillmoor>()>;

// Returns the event loop's exit code (0 once the window is closed), or 1
// after the fatal error report when the window cannot be built. A given
// connection string replaces the design value of the connection edit.
int RunWindow(const WindowBuilder& buildWindow, const std::optional<QString>& connectionString);

}  // namespace quillmoor::app
