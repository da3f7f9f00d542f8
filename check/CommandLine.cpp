#include "check/CommandLine.h"

#include <QFile>
#include <QTextStream>

namespace quillmoor::check {

namespace {

// The value after an option, or after its '='.
QString ValueOf(const QStringList& arguments, qsizetype& i, const QString& option, const QString& inlineValue,
                bool hasInline) {
  if (hasInline) return inlineValue;
  if (i + 1 >= arguments.size()) throw std::invalid_argument(option.toStdString() + " needs a value");
  return arguments[++i];
}

QString ReadStandardInputLine() {
  QTextStream in(stdin);
  QString line = in.readLine();
  if (line.isNull()) throw std::invalid_argument("--connection-string -: standard input holds no line");
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine line;
  line.options.paths = *ParsePaths(QString());
  line.options.corpus = BuiltInCorpus();
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const qsizetype equals = argument.indexOf(u'=');
    const bool hasInline = argument.startsWith(u"--") && equals > 0;
    const QString option = hasInline ? argument.left(equals) : argument;
    const QString inlineValue = hasInline ? argument.mid(equals + 1) : QString();
    const auto value = [&] { return ValueOf(arguments, i, option, inlineValue, hasInline); };
    if (option == u"--help" || option == u"-h") {
      line.help = true;
    } else if (option == u"--version" && !hasInline) {
      line.version = true;
    } else if (option == u"--keep" && !hasInline) {
      line.options.keep = true;
    } else if (option == u"--connection-string") {
      const QString text = value();
      line.options.connectionString = text == u"-" ? ReadStandardInputLine() : text;
      if (line.options.connectionString->trimmed().isEmpty()) throw std::invalid_argument("--connection-string is empty");
    } else if (option == u"--database") {
      line.options.database = value();
      if (line.options.database->isEmpty()) throw std::invalid_argument("--database needs a name");
    } else if (option == u"--corpus") {
      try {
        for (CorpusText& text : ReadCorpusFile(value())) line.options.corpus.push_back(std::move(text));
      } catch (const std::runtime_error& error) {
        throw std::invalid_argument(error.what());
      }
    } else if (option == u"--paths") {
      const QString asked = value();
      const auto paths = ParsePaths(asked);
      if (!paths || paths->empty())
        throw std::invalid_argument("--paths takes default, all, or names among wide-parameter, n-literal, "
                                    "varchar-literal and narrow (got \"" + asked.toStdString() + "\")");
      line.options.paths = *paths;
    } else if (option == u"--json") {
      line.jsonFile = value();
    } else {
      throw std::invalid_argument("unknown argument \"" + argument.toStdString() + "\"");
    }
  }
  return line;
}

QString HelpText() {
  return uR"(Usage: quillmoor-check [options]

Sends hard texts (the window's design texts, look-alikes, CJK of the basic
plane and extension B, emoji sequences, combining marks, right-to-left text and
its controls, zero-width characters, noncharacters, lone surrogates, texts at
the column's length, blanks) into a table the way the Quillmoor window does, reads
them back the way its Get DataSet does, and says what became of each one.

With no options it starts a private quillmoor-server (found beside this program)
on a free loopback port with a temporary data directory and checks against it.

Options:
  --connection-string TEXT  check the server of this OLE DB connection string
                            (the form the window's first panel takes) instead.
                            A password given here is visible to other local users
                            in the process list: give "-" to read the string from
                            the first line of standard input.
  --database NAME           use this existing database and create only uniquely
                            named tables in it (otherwise a uniquely named database
                            is created, its data file in the server's default place)
  --keep                    leave what the check created in place
  --corpus FILE             add the texts of FILE: UTF-8, one per line; \uXXXX is
                            any UTF-16 unit (\uD800 a lone surrogate), \UXXXXXXXX
                            any code point, \\ a backslash
  --paths default|all|LIST  the paths that decide the exit code: default is the
                            window's own, wide-parameter and n-literal; all adds
                            varchar-literal ('...' into a VARCHAR column) and narrow
                            (the narrow ANSI ODBC calls in the locale's encoding);
                            or a comma-separated list of those names
  --json FILE               also write the result as JSON to FILE ("-": standard
                            output, the text report then goes to standard error)
  -h, --help                this text
  --version                 the version

Exit status: 0 when every text survived exactly on every path checked, 1 when
any did not, 2 when the check could not run (the reason is printed).
)"_qs;
}

QString VersionText() { return u"quillmoor-check "_qs + QStringLiteral(QUILLMOOR_VERSION); }

}  // namespace quillmoor::check
