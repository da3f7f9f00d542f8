#include "tests/server/EchoEngine.h"

#include <chrono>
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
    } else if (StartsWith(sql, u"USE ")) {
      const std::u16string old = database_;
      database_ = std::u16string(sql.substr(4));
      sink.DatabaseChanged(old, database_);
      sink.StatementDone(-1, false);
    } else {
      Echo(sql, parameters, sink);
    }
  }

  void ExecuteProcedure(std::u16string_view procedure, const std::vector<Parameter>&, ResultSink& sink) override {
    Message m;
    m.number = 2812;
    m.severity = 16;
    m.state = 62;
    m.text = u"Could not find stored procedure '" + std::u16string(procedure) + u"'.";
    sink.Error(m);
    sink.StatementDone(-1, true);
    sink.ReturnStatus(-6);
  }

 private:
  static void Rows(long count, ResultSink& sink) {
    ColumnInfo id{u"Id", {SqlType::Int, 0, 0}, false, true, true, u"People", u"Id"};
    ColumnInfo name{u"Name", {SqlType::NVarChar, 40, 0}, true, false, false, u"People", u"FullName"};
    sink.RowSetBegin({id, name});
    for (long i = 1; i <= count && !sink.Cancelled(); ++i)
      sink.Row({Value{int64_t{i}}, i % 3 == 0 ? Value{} : Value{u"person " + Ascii(std::to_string(i))}});
    sink.StatementDone(count, false);
  }

  static void Echo(std::u16string_view sql, const std::vector<Parameter>& parameters, ResultSink& sink) {
    std::vector<ColumnInfo> columns{{u"sql", {SqlType::NVarChar, -1, 0}, false, false, false, {}, {}}};
    std::vector<Value> row{std::u16string(sql)};
    for (const Parameter& p : parameters) {
      columns.push_back({p.name, p.type, true, false, false, {}, {}});
      row.push_back(p.value);
    }
    sink.RowSetBegin(columns);
    sink.Row(row);
    sink.StatementDone(1, false);
  }

  std::u16string database_;
};

class EchoEngine : public Engine {
 public:
  std::unique_ptr<Session> Connect(std::u16string_view initialDatabase, Message* error) override {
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

std::unique_ptr<server::Engine> MakeEchoEngine() { return std::make_unique<EchoEngine>(); }

}  // namespace quillmoor::test
