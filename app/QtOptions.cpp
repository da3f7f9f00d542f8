#include "app/QtOptions.h"

#include <span>

namespace quillmoor::app {

namespace {

enum class Takes { Nothing, NextArgument, NextOrEquals };
enum class When { Always, XcbIsDefault };

struct QtOption {
  const char* name;  // with one dash; Qt accepts two as well
  Takes takes;
  When when = When::Always;
};

// Qt reads its options in turn: the platform's while it chooses the platform
// (where -geometry, -title and -icon are Qt's only while xcb is the platform
// so far), then the xcb plugin's when xcb is the platform, then
// QCoreApplication's, QGuiApplication's and QApplication's. A value is the
// next argument whatever it looks like, so the order decides who takes what.
constexpr QtOption kPlatformOptions[] = {
    {"-platformpluginpath", Takes::NextArgument},
    {"-platform", Takes::NextArgument},
    {"-platformtheme", Takes::NextArgument},
    {"-qwindowgeometry", Takes::NextArgument},
    {"-qwindowtitle", Takes::NextArgument},
    {"-qwindowicon", Takes::NextArgument},
    {"-geometry", Takes::NextArgument, When::XcbIsDefault},
    {"-title", Takes::NextArgument, When::XcbIsDefault},
    {"-icon", Takes::NextArgument, When::XcbIsDefault},
};
constexpr QtOption kXcbOptions[] = {
    {"-display", Takes::NextArgument}, {"-name", Takes::NextArgument}, {"-visual", Takes::NextArgument},
    {"-nograb", Takes::Nothing},       {"-dograb", Takes::Nothing},
};
constexpr QtOption kCoreOptions[] = {{"-qmljsdebugger", Takes::NextOrEquals}};
constexpr QtOption kGuiOptions[] = {
    {"-plugin", Takes::NextArgument}, {"-reverse", Takes::Nothing},     {"-session", Takes::NextArgument},
    {"-testability", Takes::Nothing}, {"-style", Takes::NextOrEquals},
};
// QApplication reads -style too, but QGuiApplication has taken it by then.
constexpr QtOption kWidgetsOptions[] = {
    {"-qdevel", Takes::Nothing},
    {"-qdebug", Takes::Nothing},
    {"-stylesheet", Takes::NextOrEquals},
    {"-widgetcount", Takes::Nothing},
};

// Debian's Qt starts xcb when neither QT_QPA_PLATFORM nor -platform names one.
constexpr char kDefaultPlatform[] = "xcb";

// "xcb", "xcb:options" or a list "wayland;xcb" that falls back to xcb.
bool NamesXcb(const QString& platforms) {
  for (const QString& platform : platforms.split(u';'))
    if (platform.section(u':', 0, 0) == u"xcb") return true;
  return false;
}

// The option as Qt compares it: one leading dash of two dropped.
QString QtSpelling(const QString& argument) { return argument.startsWith(u"--") ? argument.mid(1) : argument; }

class QtOptionReader {
 public:
  QtOptionReader(QStringList arguments, QString platform) : arguments_(std::move(arguments)), platform_(std::move(platform)) {}

  QtOptions Read() {
    Pass(kPlatformOptions);
    if (NamesXcb(platform_)) Pass(kXcbOptions);
    Pass(kCoreOptions);
    Pass(kGuiOptions);
    Pass(kWidgetsOptions);
    return {arguments_, styleAsked_, error_};
  }

 private:
  // One reader's turn: what it takes leaves the arguments.
  void Pass(std::span<const QtOption> options) {
    QStringList left{arguments_.value(0)};
    for (qsizetype i = 1; i < arguments_.size(); ++i) {
      if (!arguments_[i].startsWith(u'-') || !TakeOption(options, i)) left << arguments_[i];
    }
    arguments_ = left;
  }

  // Whether arguments_[i] is one of the options; i moves past its value.
  bool TakeOption(std::span<const QtOption> options, qsizetype& i) {
    const QString spelled = QtSpelling(arguments_[i]);
    for (const QtOption& option : options) {
      if (option.when == When::XcbIsDefault && !platform_.startsWith(u"xcb")) continue;
      const QLatin1StringView name(option.name);
      if (option.takes == Takes::NextOrEquals && spelled.startsWith(name + u'=')) {
        Took(name, spelled.mid(name.size() + 1));
        return true;
      }
      if (spelled != name) continue;
      if (option.takes == Takes::Nothing) return true;
      if (i + 1 >= arguments_.size()) {
        if (error_.isEmpty()) error_ = arguments_[i] + u" needs a value"_qs;
        return true;
      }
      Took(name, arguments_[++i]);
      return true;
    }
    return false;
  }

  void Took(QLatin1StringView name, const QString& value) {
    if (name == "-platform") platform_ = value;
    if (name == "-style" && !value.isEmpty()) styleAsked_ = true;
  }

  QStringList arguments_;
  QString platform_;
  bool styleAsked_ = false;
  QString error_;
};

}  // namespace

QStringList RawArguments(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

QtOptions TakeQtOptions(const QStringList& arguments, const QString& platformFromEnvironment) {
  return QtOptionReader(arguments, platformFromEnvironment.isEmpty() ? QString::fromLatin1(kDefaultPlatform)
                                                                     : platformFromEnvironment)
      .Read();
}

}  // namespace quillmoor::app
