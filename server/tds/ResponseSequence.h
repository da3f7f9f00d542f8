// The end-of-statement rules of one response: which DONE, DONEINPROC or
// DONEPROC ends each statement, call and request, with which status bits and
// count, where the response message ends, and what an attention does to it.
//
// The machine writes no token but those; the caller asks it before every
// other token (BeforeToken), so that a held DONE goes out first and nothing
// goes out once the response is silenced. It does no I/O: DONE tokens and
// message ends go to an Output.
//
//            (1)                       (2)
//           .---.                     .---.
//           |   v                     |   v
//         +--------+      (3)      +--------+
//  -----> |  Open  | ------------> |  Held  |
//         |        | <------------ |        |
//         +--------+      (4)      +--------+
//           |    \                   /    |
//           |     \ (5)         (5) /     |
//           |      v                v      |
//           |    +--------------------+    |
//       (6) |    |     Cancelled      |    | (6)
//           |    +--------------------+    |
//           |              | (7)           |
//           v              v               v
//         +----------------------------------+
//         |              Ended               | <--- (8) from Open, before any token
//         +----------------------------------+
//
//   (1) BeforeToken: the token goes out. BeginCall: statements now end in
//       DONEINPROC. EndCall, not the last call: DONEPROC with DONE_MORE.
//   (2) StatementDone: the held DONE goes out with DONE_MORE, the new one is
//       held. BeforeStatementReport: the token goes out before the held DONE.
//   (3) StatementDone: its DONE (or DONEINPROC) is held until what follows
//       it is known.
//   (4) BeforeToken: the held DONE goes out with DONE_MORE, then the token.
//       EndCall, not the last call: the held DONEINPROC with DONE_MORE, then
//       DONEPROC with DONE_MORE.
//   (5) Attention: the interrupted response is silenced.
//   (6) EndRequest: the held DONE as the final one (from Open: a bare DONE).
//       EndCall, the last call: the held DONEINPROC with DONE_MORE, then the
//       final DONEPROC. The message ends.
//   (7) EndRequest or EndCall: the held DONE with DONE_MORE, a bare final
//       DONE, the end of the message; then a DONE with DONE_ATTN alone, as a
//       message of its own.
//   (8) AcknowledgeAttention: a DONE with DONE_ATTN alone, as a message of
//       its own.
//
// Invariants:
//   1. Every DONE, DONEINPROC and DONEPROC of a message carries DONE_MORE
//      except the last token of the message, which is always one of them
//      without it: a client reads a message to its final DONE, no further.
//   2. A statement ends with DONEINPROC inside a procedure call and DONE
//      elsewhere; CurCmd says SELECT when the statement sent a row set.
//   3. DONE_COUNT is set exactly when the statement reported a count, and
//      never with DONE_ERROR: a failed statement has no count.
//   4. A call ends with one DONEPROC after its statements' DONEINPROC and
//      after its RETURNSTATUS and RETURNVALUE tokens; it carries DONE_ERROR
//      when any error was reported during the call.
//   5. A request in which no statement ended still ends with a DONE: a bare
//      one (no bits, no count), or DONE_ERROR after an ERROR.
//   6. After an attention nothing more of the interrupted response goes out
//      but its end: the held DONE and a bare final DONE. The acknowledgement,
//      a DONE with DONE_ATTN and nothing else, follows as a message of its
//      own; no other DONE carries DONE_ATTN.
//   7. Once Ended, nothing more is written for the response: later tokens
//      are refused and later ends do nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "server/tds/TdsProtocol.h"

namespace quillmoor::tds {

class ResponseSequence {
 public:
  class Output {
   public:
    virtual ~Output() = default;
    virtual void Done(TokenType token, uint16_t status, uint16_t curCmd, uint64_t rowCount) = 0;
    // The tokens written so far make a whole message: send it.
    virtual void EndMessage() = 0;
  };

  enum class State { Open, Held, Cancelled, Ended };

  explicit ResponseSequence(Output& out) : out_(out) {}

  // Whether the caller may now write a token of this kind (any but the DONE
  // kinds); a held DONE is written first. An ERROR counts for the call's
  // DONEPROC and for ErrorSeen even when refused. Inline for the token of
  // every row: one inside an open response changes nothing.
  bool BeforeToken(TokenType kind) {
    if (kind == TokenType::ROW && state_ == State::Open && started_) return true;
    return BeforeAnyToken(kind);
  }
  // A token that reports what the statement just ended did (the transaction
  // a manager request began or ended): written before its held DONE.
  bool BeforeStatementReport(TokenType kind);
  // rowCount < 0: the statement reports no count.
  void StatementDone(int64_t rowCount, bool failed);

  // The calls of an RPC request: each one's statements end in DONEINPROC,
  // the call itself in DONEPROC.
  void BeginCall();
  void EndCall(bool last);
  // The end of a batch or any other request that is no RPC.
  void EndRequest();

  // The client's attention arrived while the request ran.
  void Attention();
  // An attention that arrived while no request ran: the response is its
  // acknowledgement alone (after anything else, as Attention and EndRequest).
  void AcknowledgeAttention();

  State CurrentState() const { return state_; }
  bool Silenced() const { return state_ == State::Cancelled || state_ == State::Ended; }
  // Whether an attention cut the response short.
  bool Interrupted() const { return interrupted_; }
  // Whether an error was reported since the request or the current call began.
  bool ErrorSeen() const { return errorSeen_; }

 private:
  struct HeldDone {
    TokenType token = TokenType::DONE;
    uint16_t status = DoneStatus::DONE_FINAL;
    uint16_t curCmd = CurCmd::None;
    uint64_t rowCount = 0;
  };

  bool BeforeAnyToken(TokenType kind);
  void WriteHeld(uint16_t more);
  void EndCancelled();
  void End();

  Output& out_;
  State state_ = State::Open;
  std::optional<HeldDone> held_;  // in Held, and in Cancelled when one was held
  bool started_ = false;          // anything happened in the response
  bool interrupted_ = false;
  bool inCall_ = false;
  bool errorSeen_ = false;        // since the request or the call began
  bool errorSinceDone_ = false;   // since the last DONE of any kind
  bool statementSentRows_ = false;
};

}  // namespace quillmoor::tds
