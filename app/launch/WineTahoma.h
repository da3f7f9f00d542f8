// Where Debian's fonts-wine puts its metric-compatible copy of Tahoma, the
// design font, for systems that have no Tahoma of their own.
#pragma once

namespace quillmoor::app {

inline constexpr const char* kWineTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                                   "/usr/share/wine/fonts/tahomabd.ttf"};

}  // namespace quillmoor::app
