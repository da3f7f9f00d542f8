// SET options and BEGIN TRAN / COMMIT / ROLLBACK.
#include <array>

#include "server/common/Errors.h"
#include "server/engine/Executors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// The @@OPTIONS bit of each switch SQL Server reports there.
struct OptionBit {
  std::u16string_view name;
  int32_t bit;
};
constexpr OptionBit kOptionBits[] = {
    {u"disable_def_cnst_chk", 1},  {u"implicit_transactions", 2},     {u"cursor_close_on_commit", 4},
    {u"ansi_warnings", 8},         {u"ansi_padding", 16},             {u"ansi_nulls", 32},
    {u"arithabort", 64},           {u"arithignore", 128},             {u"quoted_identifier", 256},
    {u"nocount", 512},             {u"ansi_null_dflt_on", 1024},      {u"ansi_null_dflt_off", 2048},
    {u"concat_null_yields_null", 4096}, {u"numeric_roundabort", 8192}, {u"xact_abort", 16384}};

void SetOptionBit(SessionOptions& options, std::u16string_view option, bool on) {
  for (const OptionBit& entry : kOptionBits)
    if (entry.name == option) options.reportedSwitches = on ? options.reportedSwitches | entry.bit
                                                            : options.reportedSwitches & ~entry.bit;
}

// Options clients send after login or around statements. Those that change
// what a statement returns or does are honoured; the others only affect
// features this server does not have and are accepted (and reported by
// @@OPTIONS as set).
bool SetSwitch(SessionOptions& options, std::u16string_view option, bool on) {
  SetOptionBit(options, option, on);
  if (option == u"nocount") options.nocount = on;
  else if (option == u"quoted_identifier") options.quotedIdentifier = on;
  else if (option == u"implicit_transactions") options.implicitTransactions = on;
  else if (option == u"xact_abort") options.xactAbort = on;
  else if (option == u"fmtonly") options.fmtOnly = on;
  else if (option == u"noexec" || option == u"parseonly") options.noExec = on;
  else if (option == u"ansi_defaults") {
    options.quotedIdentifier = on;
    options.implicitTransactions = on;
    for (std::u16string_view implied : {u"ansi_nulls", u"ansi_null_dflt_on", u"ansi_padding", u"ansi_warnings",
                                        u"cursor_close_on_commit", u"implicit_transactions", u"quoted_identifier"})
      SetOptionBit(options, implied, on);
  } else {
    static constexpr std::array<std::u16string_view, 17> kAccepted = {
        u"ansi_nulls",          u"ansi_warnings",       u"ansi_padding",           u"ansi_null_dflt_on",
        u"ansi_null_dflt_off",  u"concat_null_yields_null", u"arithabort",         u"arithignore",
        u"numeric_roundabort",  u"cursor_close_on_commit",  u"no_browsetable",     u"remote_proc_transactions",
        u"statistics io",       u"statistics time",     u"statistics xml",         u"statistics profile",
        u"disable_def_cnst_chk"};
    for (std::u16string_view accepted : kAccepted)
      if (option == accepted) return true;
    return false;
  }
  return true;
}

std::optional<int64_t> Number(std::u16string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  size_t i = text[0] == u'-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9' || value > INT32_MAX) return std::nullopt;
    value = value * 10 + (text[i] - u'0');
  }
  return text[0] == u'-' ? -value : value;
}

std::optional<DateOrder> ParseDateOrder(std::u16string_view text) {
  static constexpr std::pair<std::u16string_view, DateOrder> kOrders[] = {
      {u"mdy", DateOrder::MDY}, {u"dmy", DateOrder::DMY}, {u"ymd", DateOrder::YMD},
      {u"ydm", DateOrder::YDM}, {u"myd", DateOrder::MYD}, {u"dym", DateOrder::DYM}};
  for (auto [name, order] : kOrders)
    if (text == name) return order;
  return std::nullopt;
}

// Languages of sys.syslanguages: the name @@LANGUAGE reports, its English
// alias, and the date order SET LANGUAGE brings with it.
struct Language {
  std::u16string_view name;
  std::u16string_view alias;
  DateOrder dateOrder;
};

const Language* FindLanguage(std::u16string_view folded) {
  static constexpr Language kLanguages[] = {
      {u"us_english", u"English", DateOrder::MDY},   {u"British", u"British English", DateOrder::DMY},
      {u"Deutsch", u"German", DateOrder::DMY},       {u"Fran\u00e7ais", u"French", DateOrder::DMY},
      {u"Italiano", u"Italian", DateOrder::DMY},     {u"Espa\u00f1ol", u"Spanish", DateOrder::DMY},
      {u"Nederlands", u"Dutch", DateOrder::DMY},     {u"Svenska", u"Swedish", DateOrder::YMD},
      {u"polski", u"Polish", DateOrder::DMY},        {u"\u0440\u0443\u0441\u0441\u043a\u0438\u0439", u"Russian", DateOrder::DMY},
      {u"\u65e5\u672c\u8a9e", u"Japanese", DateOrder::YMD}, {u"\u7b80\u4f53\u4e2d\u6587", u"Simplified Chinese", DateOrder::YMD},
  };
  for (const Language& language : kLanguages)
    if (EqualsIgnoreCase(language.name, folded) || EqualsIgnoreCase(language.alias, folded)) return &language;
  return nullptr;
}

}  // namespace

StatementOutcome ExecuteSet(ExecutionContext& context, const SetStatement& s, int32_t line) {
  SessionOptions& options = context.session.options;
  const std::u16string& value = s.value;
  if (value == u"on" || value == u"off") {
    for (const std::u16string& option : s.options) {
      if (!SetSwitch(options, option, value == u"on")) throw SqlError(Msg::UnknownSetOption, option).AtLine(line);
      if (option == u"no_browsetable") context.sink.BrowseInformationChanged(value == u"on");
    }
    return {};
  }
  if (s.options.size() != 1) throw SqlError(Msg::IncorrectSyntax, value).AtLine(line);
  const std::u16string& option = s.options.front();
  std::optional<int64_t> number = Number(value);
  if (option == u"textsize" || option == u"datefirst" || option == u"query_governor_cost_limit") {
    if (!number) throw SqlError(Msg::IncorrectSyntax, value).AtLine(line);
  } else if (option == u"lock_timeout") {
    if (!number) throw SqlError(Msg::IncorrectSyntax, value).AtLine(line);
    options.lockTimeout = *number;
  } else if (option == u"rowcount") {
    if (!number) throw SqlError(Msg::IncorrectSyntax, value).AtLine(line);
    if (*number < 0) throw SqlError(Msg::InvalidRowCount);
    options.rowCountLimit = *number;
  } else if (option == u"dateformat") {
    std::optional<DateOrder> order = ParseDateOrder(value);
    if (!order) throw SqlError(Msg::UnsupportedDateFormat, value);
    options.dateOrder = *order;
  } else if (option == u"language") {
    const Language* language = FindLanguage(value);
    if (!language) throw SqlError(Msg::UnsupportedLanguage, value);
    options.language = std::u16string(language->name);
    options.dateOrder = language->dateOrder;
    context.sink.Info(MakeMessage(Msg::LanguageChanged, language->name));
  } else if (option == u"deadlock_priority" || option == u"transaction isolation level") {
    // Sessions never deadlock here and SQLite transactions are serializable.
  } else {
    throw SqlError(Msg::UnknownSetOption, option).AtLine(line);
  }
  return {};
}

StatementOutcome ExecuteTransaction(ExecutionContext& context, const TransactionStatement& s) {
  SessionState& session = context.session;
  switch (s.kind) {
    case TransactionStatement::Kind::Begin:
      session.BeginTransaction();
      break;
    case TransactionStatement::Kind::Commit:
      session.CommitTransaction();
      break;
    case TransactionStatement::Kind::Rollback:
      session.RollbackTransaction();
      break;
  }
  return {};
}

}  // namespace quillmoor::server
