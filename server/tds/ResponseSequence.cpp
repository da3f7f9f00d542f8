#include "server/tds/ResponseSequence.h"

namespace quillmoor::tds {

using namespace DoneStatus;

// The held DONE goes out, with DONE_MORE when more follows it in the message.
void ResponseSequence::WriteHeld(uint16_t more) {
  out_.Done(held_->token, held_->status | more, held_->curCmd, held_->rowCount);
  held_.reset();
  errorSinceDone_ = false;
}

bool ResponseSequence::BeforeAnyToken(TokenType kind) {
  if (kind == TokenType::ERROR) {
    errorSeen_ = true;
    errorSinceDone_ = true;
  }
  if (Silenced()) return false;
  started_ = true;
  if (state_ == State::Held) {
    WriteHeld(DONE_MORE);
    state_ = State::Open;
  }
  if (kind == TokenType::COLMETADATA) statementSentRows_ = true;
  return true;
}

bool ResponseSequence::BeforeStatementReport(TokenType kind) {
  if (state_ != State::Held) return BeforeToken(kind);
  return true;
}

void ResponseSequence::StatementDone(int64_t rowCount, bool failed) {
  if (Silenced()) return;
  started_ = true;
  if (state_ == State::Held) WriteHeld(DONE_MORE);
  const bool counted = rowCount >= 0 && !failed;
  held_ = HeldDone{inCall_ ? TokenType::DONEINPROC : TokenType::DONE,
                   static_cast<uint16_t>((counted ? DONE_COUNT : 0) | (failed ? DONE_ERROR : 0)),
                   statementSentRows_ ? CurCmd::Select : CurCmd::None, counted ? static_cast<uint64_t>(rowCount) : 0};
  statementSentRows_ = false;
  if (failed) errorSeen_ = true;
  state_ = State::Held;
}

void ResponseSequence::BeginCall() {
  if (Silenced()) return;
  started_ = true;
  inCall_ = true;
  errorSeen_ = false;
}

void ResponseSequence::EndCall(bool last) {
  if (state_ == State::Ended) return;
  if (state_ == State::Cancelled) return EndCancelled();
  if (state_ == State::Held) WriteHeld(DONE_MORE);
  out_.Done(TokenType::DONEPROC, static_cast<uint16_t>((last ? DONE_FINAL : DONE_MORE) | (errorSeen_ ? DONE_ERROR : 0)),
            CurCmd::None, 0);
  inCall_ = false;
  errorSinceDone_ = false;
  state_ = State::Open;
  if (last) End();
}

void ResponseSequence::EndRequest() {
  if (state_ == State::Ended) return;
  if (state_ == State::Cancelled) return EndCancelled();
  if (state_ == State::Held)
    WriteHeld(DONE_FINAL);
  else
    out_.Done(TokenType::DONE, errorSinceDone_ ? DONE_ERROR : DONE_FINAL, CurCmd::None, 0);
  End();
}

void ResponseSequence::Attention() {
  if (state_ != State::Open && state_ != State::Held) return;
  state_ = State::Cancelled;
  interrupted_ = true;
}

// The interrupted response ends as a message of its own, with a final DONE;
// the acknowledgement follows as the next message, which clients such as
// tedious wait for.
void ResponseSequence::EndCancelled() {
  if (held_) WriteHeld(DONE_MORE);
  out_.Done(TokenType::DONE, DONE_FINAL, CurCmd::None, 0);
  out_.EndMessage();
  out_.Done(TokenType::DONE, DONE_ATTN, CurCmd::None, 0);
  End();
}

void ResponseSequence::AcknowledgeAttention() {
  if (state_ != State::Open || started_) {
    Attention();
    return EndRequest();
  }
  interrupted_ = true;
  out_.Done(TokenType::DONE, DONE_ATTN, CurCmd::None, 0);
  End();
}

void ResponseSequence::End() {
  out_.EndMessage();
  state_ = State::Ended;
}

}  // namespace quillmoor::tds
