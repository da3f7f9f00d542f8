// The ways a text can travel into the table.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quillmoor::check {

enum class Path {
  WideParameter,   // a typed wide-string parameter, as Add Record sends it
  NLiteral,        // an N'...' literal inside the statement
  VarcharLiteral,  // a '...' literal into a VARCHAR column
  Narrow,          // the narrow (ANSI) ODBC calls, text in the locale's encoding
};

// "wide-parameter", "n-literal", "varchar-literal", "narrow".
QString PathName(Path path);
// The column title of the table.
QString PathTitle(Path path);
// What --paths asks for: "default" (or nothing) is the window's two paths,
// "all" adds the other two; a comma-separated list of names picks paths.
// None when the text names no path.
std::optional<std::vector<Path>> ParsePaths(const QString& text);

}  // namespace quillmoor::check
