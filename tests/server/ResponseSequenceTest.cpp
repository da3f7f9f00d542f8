#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "server/tds/ResponseSequence.h"

using namespace quillmoor::tds;

namespace {

// What a response is made of, one line a token: "DONE 0x0011 cmd 0xC1 rows 2"
// for the DONE kinds, the kind's name for the rest, "| end" where a message
// ends.
class Recorder : public ResponseSequence::Output {
 public:
  void Done(TokenType token, uint16_t status, uint16_t curCmd, uint64_t rowCount) override {
    const char* name = token == TokenType::DONE ? "DONE" : token == TokenType::DONEPROC ? "DONEPROC" : "DONEINPROC";
    char line[64];
    std::snprintf(line, sizeof line, "%s 0x%04X cmd 0x%02X rows %llu", name, status, curCmd,
                  static_cast<unsigned long long>(rowCount));
    lines.push_back(line);
  }
  void EndMessage() override { lines.push_back("| end"); }

  std::vector<std::string> lines;
};

// One event of the engine or the connection.
struct Event {
  enum Kind { Token, Report, Statement, BeginCall, EndCall, EndRequest, Attention, Acknowledge } kind;
  TokenType token = TokenType::ROW;
  int64_t rowCount = -1;
  bool flag = false;  // a failed statement, or the last call
};

Event Tok(TokenType token) { return {Event::Token, token}; }
Event Report(TokenType token) { return {Event::Report, token}; }
Event Done(int64_t rowCount) { return {Event::Statement, TokenType::ROW, rowCount, false}; }
Event Failed() { return {Event::Statement, TokenType::ROW, -1, true}; }
Event FailedWithCount(int64_t rowCount) { return {Event::Statement, TokenType::ROW, rowCount, true}; }
const Event kBeginCall{Event::BeginCall};
Event EndCall(bool last) { return {Event::EndCall, TokenType::ROW, -1, last}; }
const Event kEndRequest{Event::EndRequest};
const Event kAttention{Event::Attention};
const Event kAcknowledge{Event::Acknowledge};

const char* Name(TokenType token) {
  switch (token) {
    case TokenType::COLMETADATA: return "COLMETADATA";
    case TokenType::ROW: return "ROW";
    case TokenType::INFO: return "INFO";
    case TokenType::ERROR: return "ERROR";
    case TokenType::ENVCHANGE: return "ENVCHANGE";
    case TokenType::RETURNSTATUS: return "RETURNSTATUS";
    case TokenType::RETURNVALUE: return "RETURNVALUE";
    default: return "?";
  }
}

std::vector<std::string> Respond(const std::vector<Event>& events) {
  Recorder out;
  ResponseSequence sequence(out);
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::Token:
        if (sequence.BeforeToken(e.token)) out.lines.push_back(Name(e.token));
        break;
      case Event::Report:
        if (sequence.BeforeStatementReport(e.token)) out.lines.push_back(Name(e.token));
        break;
      case Event::Statement:
        sequence.StatementDone(e.rowCount, e.flag);
        break;
      case Event::BeginCall:
        sequence.BeginCall();
        break;
      case Event::EndCall:
        sequence.EndCall(e.flag);
        break;
      case Event::EndRequest:
        sequence.EndRequest();
        break;
      case Event::Attention:
        sequence.Attention();
        break;
      case Event::Acknowledge:
        sequence.AcknowledgeAttention();
        break;
    }
  }
  return out.lines;
}

}  // namespace

// DONE status bits: MORE 0x0001, ERROR 0x0002, COUNT 0x0010, ATTN 0x0020;
// CurCmd 0xC1 is SELECT.
TEST(ResponseSequence, EndsStatementsCallsAndRequestsByItsRules) {
  const struct {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> tokens;
  } cases[] = {
      {"an empty batch ends with a bare DONE", {kEndRequest}, {"DONE 0x0000 cmd 0x00 rows 0", "| end"}},
      {"the last statement's DONE is the final one, the others carry MORE",
       {Tok(TokenType::COLMETADATA), Tok(TokenType::ROW), Tok(TokenType::ROW), Done(2), Done(-1), Done(3), kEndRequest},
       {"COLMETADATA", "ROW", "ROW", "DONE 0x0011 cmd 0xC1 rows 2", "DONE 0x0001 cmd 0x00 rows 0",
        "DONE 0x0010 cmd 0x00 rows 3", "| end"}},
      {"a token after a statement takes MORE onto its DONE",
       {Done(1), Tok(TokenType::INFO), kEndRequest},
       {"DONE 0x0011 cmd 0x00 rows 1", "INFO", "DONE 0x0000 cmd 0x00 rows 0", "| end"}},
      {"a failed statement has ERROR and no count, and the batch goes on",
       {Tok(TokenType::ERROR), FailedWithCount(4), Tok(TokenType::COLMETADATA), Done(0), kEndRequest},
       {"ERROR", "DONE 0x0003 cmd 0x00 rows 0", "COLMETADATA", "DONE 0x0010 cmd 0xC1 rows 0", "| end"}},
      {"an error with no statement ended still fails the final DONE",
       {Tok(TokenType::ERROR), kEndRequest},
       {"ERROR", "DONE 0x0002 cmd 0x00 rows 0", "| end"}},
      {"a report on the statement just ended goes before its DONE",
       {Done(-1), Report(TokenType::ENVCHANGE), Done(-1), Report(TokenType::ENVCHANGE), kEndRequest},
       {"ENVCHANGE", "DONE 0x0001 cmd 0x00 rows 0", "ENVCHANGE", "DONE 0x0000 cmd 0x00 rows 0", "| end"}},
      {"calls: DONEINPROC inside, RETURNSTATUS and RETURNVALUE before DONEPROC, MORE unless the last call",
       {kBeginCall, Tok(TokenType::COLMETADATA), Done(1), Tok(TokenType::RETURNSTATUS), Tok(TokenType::RETURNVALUE),
        EndCall(false), kBeginCall, Done(5), EndCall(true)},
       {"COLMETADATA", "DONEINPROC 0x0011 cmd 0xC1 rows 1", "RETURNSTATUS", "RETURNVALUE",
        "DONEPROC 0x0001 cmd 0x00 rows 0", "DONEINPROC 0x0011 cmd 0x00 rows 5", "DONEPROC 0x0000 cmd 0x00 rows 0",
        "| end"}},
      {"an error marks its own call's DONEPROC, not the next one's",
       {kBeginCall, Tok(TokenType::ERROR), Failed(), Tok(TokenType::RETURNSTATUS), EndCall(false), kBeginCall, Done(-1),
        EndCall(true)},
       {"ERROR", "DONEINPROC 0x0003 cmd 0x00 rows 0", "RETURNSTATUS", "DONEPROC 0x0003 cmd 0x00 rows 0",
        "DONEINPROC 0x0001 cmd 0x00 rows 0", "DONEPROC 0x0000 cmd 0x00 rows 0", "| end"}},
      {"an attention silences the rest; the acknowledgement is a message of its own",
       {Tok(TokenType::COLMETADATA), Tok(TokenType::ROW), Done(1), kAttention, Tok(TokenType::ROW), Done(7),
        kEndRequest},
       {"COLMETADATA", "ROW", "DONE 0x0011 cmd 0xC1 rows 1", "DONE 0x0000 cmd 0x00 rows 0", "| end",
        "DONE 0x0020 cmd 0x00 rows 0", "| end"}},
      {"an attention during a call ends the request at the call's end",
       {kBeginCall, Tok(TokenType::COLMETADATA), kAttention, Tok(TokenType::ROW), EndCall(false), kEndRequest},
       {"COLMETADATA", "DONE 0x0000 cmd 0x00 rows 0", "| end", "DONE 0x0020 cmd 0x00 rows 0", "| end"}},
      {"an attention between requests is answered by the acknowledgement alone",
       {kAcknowledge}, {"DONE 0x0020 cmd 0x00 rows 0", "| end"}},
      {"nothing is written after the end", {Done(1), kEndRequest, Tok(TokenType::ROW), Done(2), kEndRequest},
       {"DONE 0x0010 cmd 0x00 rows 1", "| end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Respond(c.events), c.tokens) << c.name;
}
