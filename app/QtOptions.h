// Qt's own command-line options, taken out of the arguments as Qt 6 takes
// them while its application object is built. Reading them beforehand lets
// the program refuse a command line it cannot run with before Qt starts its
// platform, which aborts when there is no display.
#pragma once

#include <QString>
#include <QStringList>

namespace quillmoor::app {

struct QtOptions {
  // The arguments Qt leaves to the program, its name first.
  QStringList remaining;
  // A style was named (-style NAME, -style=NAME): the program then keeps
  // its hands off the style.
  bool styleAsked = false;
  // Not empty when one of Qt's options lacks its value; says which.
  QString error;
};

// argv as Qt decodes it for QCoreApplication::arguments().
QStringList RawArguments(int argc, const char* const* argv);

// arguments: the raw command line, program name first. platformFromEnvironment:
// QT_QPA_PLATFORM, which decides, as -platform does, whether the X11 options
// (-display, -geometry, ...) are Qt's.
QtOptions TakeQtOptions(const QStringList& arguments, const QString& platformFromEnvironment);

}  // namespace quillmoor::app
