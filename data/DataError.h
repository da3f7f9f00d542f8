// The one error type of the data-access layer.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace quillmoor::data {

// message is what the error box shows (before its full-stop rule): the
// server's or driver's text with the driver's bracketed prefixes and trailing
// blanks and full stops removed, or "ADOQuery1: Field 'x' not found" for the
// layer's own errors. A password never appears in it.
class DataError : public std::exception {
 public:
  explicit DataError(QString message, bool fromServer = false)
      : message_(std::move(message)), utf8_(message_.toStdString()), fromServer_(fromServer) {}
  const QString& message() const { return message_; }
  // True when the text is a message the server sent (it has an error number),
  // false for the driver's and this layer's own texts.
  bool fromServer() const { return fromServer_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
  bool fromServer_;
};

}  // namespace quillmoor::data
