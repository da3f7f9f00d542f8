#include "tests/server/EchoEngine.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace quillmoor::test {

namespace {

using namespace server;

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool StartsWith(std::u16string_view text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

long NumberAfter(std::u16string_view text, size_t offset) {
  long n = 0;
  for (size_t i = offset; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) n = n * 10 + (text[i] - u'0');
  return n;
}

class EchoSession : public Session {
 public:
  explicit EchoSession(std::u16string database) : database_(std::move(database)) {}
  std::u16string CurrentDatabase() const override { return database_; }

  void ExecuteBatch(std::u16string_view sql, const std::vector<Parameter>& parameters, ResultSink& sink) override {
    if (StartsWith(sql, u"RAISE ")) {
      Message m;
      m.number = static_cast<int32_t>(NumberAfter(sql, 6));
      m.severity = 16;
      m.state = 1;
      m.text = u"Raised error " + Ascii(std::to_string(m.number)) + u" in " + std::u16string(sql) + u".";
      m.line = 1;
      sink.Error(m);
      sink.StatementDone(-1, true);
    } else if (StartsWith(sql, u"ROWS ")) {
      Rows(NumberAfter(sql, 5), sink);
    } else if (StartsWith(sql, u"WAIT")) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!sink.Cancelled() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sink.StatementDone(-1, false);
    } else if (StartsWith(sql, u"SLEEP ")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(NumberAfter(sql, 6)));
      sink.RowSetBegin({{u"done", {SqlType::NVarChar, 10, 0}, false, false, false, {}, {}, {}}});
      sink.Row({Value{std::u16string(u"slept")}});
      sink.StatementDone(1, false);
    } else if (StartsWith(sql, u"SET NO_BROWSETABLE ")) {
      sink.BrowseInformationChanged(sql.substr(19) == u"ON");
      sink.StatementDone(-1, false);
    } else if (StartsWith(sql, u"USE ")) {
      const std::u16string old = database_;
      database_ = std::u16string(sql.substr(4));
      sink.DatabaseChanged(old, database_);
      sink.StatementDone(-1, false);
    } else {
      Echo(sql, parameters, sink);
    }
  }

  // The statement procedures echo their statement and values; the others
  // do not exist here.
  void ExecuteProcedure(std::u16string_view procedure, const std::vector<Parameter>& arguments,
                        ResultSink& sink) override {
    auto text = [&](size_t i) {
      const auto* s = i < arguments.size() ? std::get_if<std::u16string>(&arguments[i].value) : nullptr;
      return s ? *s : std::u16string();
    };
    auto valuesFrom = [&](size_t first) {
      std::vector<Parameter> values;
      for (size_t i = first; i < arguments.size(); ++i) {
        values.push_back(arguments[i]);
        if (values.back().name.empty()) values.back().name = u"P" + Ascii(std::to_string(i - first + 1));
      }
      return values;
    };
    if (procedure == u"sp_executesql") {
      Echo(text(0), valuesFrom(2), sink);
    } else if (procedure == u"sp_prepare" || procedure == u"sp_prepexec") {
      const int32_t handle = nextHandle_++;
      prepared_[handle] = text(2);
      if (procedure == u"sp_prepexec") Echo(text(2), valuesFrom(3), sink);
      sink.ReturnStatus(0);
      sink.ReturnValue({u"handle", {SqlType::Int, 0, 0}, Value{int64_t{handle}}, true});
      return;
    } else if (procedure == u"sp_execute" || procedure == u"sp_unprepare") {
      const auto* handle = arguments.empty() ? nullptr : std::get_if<int64_t>(&arguments[0].value);
      const auto found = handle ? prepared_.find(static_cast<int32_t>(*handle)) : prepared_.end();
      if (found == prepared_.end()) {
        Fail(8179, u"Could not find prepared statement with handle.", sink);
      } else if (procedure == u"sp_execute") {
        Echo(found->second, valuesFrom(1), sink);
      } else {
        prepared_.erase(found);
      }
    } else {
      Fail(2812, u"Could not find stored procedure '" + std::u16string(procedure) + u"'.", sink);
    }
    sink.ReturnStatus(0);
  }

 private:
  static void Rows(long count, ResultSink& sink) {
    ColumnInfo id{u"Id", {SqlType::Int, 0, 0}, false, true, true, u"People", u"Id", {}};
    ColumnInfo name{u"Name", {SqlType::NVarChar, 40, 0}, true, false, false, u"People", u"FullName", {}};
    sink.RowSetBegin({id, name});
    for (long i = 1; i <= count && !sink.Cancelled(); ++i)
      sink.Row({Value{int64_t{i}}, i % 3 == 0 ? Value{} : Value{u"person " + Ascii(std::to_string(i))}});
    sink.StatementDone(count, false);
  }

  static void Echo(std::u16string_view sql, const std::vector<Parameter>& parameters, ResultSink& sink) {
    std::vector<ColumnInfo> columns{{u"sql", {SqlType::NVarChar, -1, 0}, false, false, false, {}, {}, {}}};
    std::vector<Value> row{std::u16string(sql)};
    for (const Parameter& p : parameters) {
      columns.push_back({p.name, p.type, true, false, false, {}, {}, {}});
      row.push_back(p.value);
    }
    sink.RowSetBegin(columns);
    sink.Row(row);
    sink.StatementDone(1, false);
  }

  static void Fail(int32_t number, std::u16string text, ResultSink& sink) {
    Message m;
    m.number = number;
    m.severity = 16;
    m.state = 1;
    m.text = std::move(text);
    sink.Error(m);
    sink.StatementDone(-1, true);
  }

  std::u16string database_;
  std::map<int32_t, std::u16string> prepared_;
  int32_t nextHandle_ = 1;
};

class EchoEngine : public SessionSource {
 public:
  std::unique_ptr<Session> Connect(std::u16string_view initialDatabase, Message* error,
                                   const ClientIdentity&) override {
    if (initialDatabase == u"missing") {
      error->number = 4060;
      error->severity = 11;
      error->state = 1;
      error->text = u"Cannot open database \"missing\" requested by the login. The login failed.";
      return nullptr;
    }
    return std::make_unique<EchoSession>(initialDatabase.empty() ? u"master" : std::u16string(initialDatabase));
  }
  std::u16string ServerName() const override { return u"ECHO"; }
};

}  // namespace

std::unique_ptr<server::SessionSource> MakeEchoEngine() { return std::make_unique<EchoEngine>(); }

}  // namespace quillmoor::test
