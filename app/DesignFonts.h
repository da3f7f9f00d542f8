// The window's design font, Tahoma, and how tall its text is.
#pragma once

#include <QFont>

namespace quillmoor::app {

// Makes Tahoma available to the program: the installed one, else the
// metric-compatible copy (regular and bold) that Debian's fonts-wine ships
// (which the launcher's FontConfigLoad may have given fontconfig already).
// Glyphs Tahoma lacks (Chinese) come from the system's fallback fonts. It
// also becomes the application's default font (the regular design font, as
// dialogs had it on the design's system), so that a control starts out in
// the family it ends up with: each one lays out its text as it is made,
// before it gets its own font, and would load the system's font for that.
void InstallDesignFont();

// The design font's character height: -11, 8 points at 96 pixels per inch.
inline constexpr int kDesignFontPixels = 11;

// Tahoma with a character height of pixelHeight pixels, unhinted.
QFont TahomaFont(int pixelHeight, bool bold);

// The height in pixels of the text "0" as the design measured it: the
// font's Windows ascent plus descent (13 for Tahoma at 11 pixels). Falls back
// to Qt's line height when the font has no OS/2 table.
int DesignTextHeight(const QFont& font);

}  // namespace quillmoor::app
