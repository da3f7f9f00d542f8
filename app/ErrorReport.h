// The application's standard error report: what a handler lets escape is
// shown in a modal error box and the program goes on running.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace quillmoor::app {

// Ends an operation silently: the report never shows it.
class Abort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// The box's text for an error message: a full stop is appended when the
// message is not empty and its last character sorts after the full stop.
QString ReportText(const QString& message);

// The message of an error; for nested errors the innermost one's, unless
// that is empty.
QString MessageOf(const std::exception_ptr& error);

class ErrorReport {
 public:
  // Shows one report; the default presenter is a modal critical message box
  // owned by the active window.
  using Presenter = std::function<void(const QString& caption, const QString& text)>;

  // Replaces the presenter (tests capture reports instead of showing them);
  // an empty function restores the message box.
  static void SetPresenter(Presenter presenter);

  // Releases the mouse capture, ignores Abort, and shows everything else
  // captioned with the application title.
  static void Report(const std::exception_ptr& error);

  // The report of an error that ends the program before its window exists:
  // captioned "Application Error".
  static void ReportFatal(const std::exception_ptr& error);

  // Runs one handler with a busy cursor; an error escaping it is reported
  // here, so the event loop never sees it.
  static void Guard(const std::function<void()>& handler);
};

}  // namespace quillmoor::app
