#include "server/common/Errors.h"

#include <string>

#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// Every row's text must parse, no message may have two rows, and a follow-up
// must be a message of its own without places.
consteval bool TableIsSound() {
  for (size_t i = 0; i < std::size(kMessages); ++i) {
    if (PlaceCount(kMessages[i].pattern) < 0) return false;
    bool followUpFound = !kMessages[i].followUp;
    for (size_t j = 0; j < std::size(kMessages); ++j) {
      if (j != i && kMessages[i].id == kMessages[j].id) return false;
      if (kMessages[i].followUp == kMessages[j].id) followUpFound = PlaceCount(kMessages[j].pattern) == 0;
    }
    if (!followUpFound) return false;
  }
  return true;
}
static_assert(TableIsSound(), "a message text has a '%' that starts no place, a message has two rows, or a "
                              "follow-up is missing or has places");

void AppendArgument(std::u16string& out, const MessageArgument& argument) {
  switch (argument.kind) {
    case PlaceKind::Text: out += argument.text; break;
    case PlaceKind::NarrowText: out += Widen(argument.narrow); break;
    case PlaceKind::Integer: out += Widen(std::to_string(argument.integer)); break;
    case PlaceKind::None:
    case PlaceKind::Invalid: break;
  }
}

}  // namespace

Message RenderMessage(const MessageRow& row, std::initializer_list<MessageArgument> arguments) {
  Message m;
  m.number = row.number;
  m.severity = row.severity;
  m.state = row.state;
  auto next = arguments.begin();
  for (size_t at = 0; at < row.pattern.size();) {
    Place place = PlaceAt(row.pattern, at);
    if (place.kind == PlaceKind::None) {
      m.text += row.pattern[at];
    } else if (next != arguments.end()) {
      AppendArgument(m.text, *next++);
    }
    at += place.length;
  }
  return m;
}

SqlError::SqlError(Message m, ErrorScope s, std::optional<Message> after)
    : std::runtime_error("sql error"), message(std::move(m)), scope(s), followUp(std::move(after)) {}

SqlError SqlError::FromRow(const MessageRow& row, std::initializer_list<MessageArgument> arguments) {
  std::optional<Message> after;
  if (row.followUp) {
    for (const MessageRow& candidate : kMessages)
      if (candidate.id == *row.followUp) after = RenderMessage(candidate, {});
  }
  return SqlError(RenderMessage(row, arguments), row.scope, std::move(after));
}

SqlError SqlError::AtLine(int32_t line) && {
  message.line = line;
  return std::move(*this);
}

SqlError SqlError::Then(CheckedMsg<> followUpId) && {
  followUp = RenderMessage(*followUpId.row, {});
  return std::move(*this);
}

}  // namespace quillmoor::server
