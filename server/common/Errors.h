// Raising SQL Server's messages: `throw SqlError(Msg::InvalidObjectName, name)`
// takes the number, severity, state, scope, text and follow-up from the
// message's row (MessageTable.h), and fails to compile when the arguments do
// not fit the text's places in number or kind. The session turns each
// SqlError into an Error (or Info) on the result sink and decides from its
// scope whether the rest of the batch still runs.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "server/common/Message.h"
#include "server/common/MessagePattern.h"
#include "server/common/MessageTable.h"

namespace quillmoor::server {

// The kind of place an argument of type T fills.
template <class T>
constexpr PlaceKind ArgumentKind() {
  if constexpr (std::is_convertible_v<const T&, std::u16string_view>) return PlaceKind::Text;
  else if constexpr (std::is_convertible_v<const T&, std::string_view>) return PlaceKind::NarrowText;
  else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) return PlaceKind::Integer;
  else return PlaceKind::Invalid;
}

// A message whose text has a place of the right kind for each of Args, and
// no more: built only at compile time, so that a message raised with the
// wrong arguments does not compile ("MessageArgumentsDoNotFitItsText").
template <class... Args>
struct CheckedMsg {
  const MessageRow* row;

  consteval CheckedMsg(Msg id) : row(nullptr) {
    for (const MessageRow& candidate : kMessages)
      if (candidate.id == id) row = &candidate;
    if (row == nullptr) MessageHasNoRow();
    const PlaceKind kinds[] = {ArgumentKind<Args>()..., PlaceKind::None};
    for (size_t i = 0; i <= sizeof...(Args); ++i)
      if (NthPlace(row->pattern, i) != kinds[i]) MessageArgumentsDoNotFitItsText();
  }

 private:
  // Not constexpr: reaching either during compilation is the error report.
  static void MessageHasNoRow() {}
  static void MessageArgumentsDoNotFitItsText() {}
};

// One argument of a message, as its place renders it.
struct MessageArgument {
  PlaceKind kind;
  std::u16string_view text;
  std::string_view narrow;
  int64_t integer = 0;

  template <class T>
  MessageArgument(const T& value) : kind(ArgumentKind<T>()) {  // NOLINT: every argument converts implicitly
    if constexpr (ArgumentKind<T>() == PlaceKind::Text) text = value;
    else if constexpr (ArgumentKind<T>() == PlaceKind::NarrowText) narrow = value;
    else integer = static_cast<int64_t>(value);
  }
};

// The message of a row with its places filled in order.
Message RenderMessage(const MessageRow& row, std::initializer_list<MessageArgument> arguments);

// A message to send as it is (informational ones, or an error a front reports
// without raising it).
template <class... Args>
Message MakeMessage(CheckedMsg<std::type_identity_t<Args>...> id, const Args&... args) {
  return RenderMessage(*id.row, {MessageArgument(args)...});
}

struct SqlError : std::runtime_error {
  SqlError(Message message, ErrorScope scope, std::optional<Message> followUp = std::nullopt);
  // The message of a row, with its row's scope and follow-up.
  template <class... Args>
  SqlError(CheckedMsg<std::type_identity_t<Args>...> id, const Args&... args)
      : SqlError(FromRow(*id.row, {MessageArgument(args)...})) {}

  // The same error reported at a line of the batch (the parser's errors).
  SqlError AtLine(int32_t line) &&;
  // The same error followed by another message than its row's.
  SqlError Then(CheckedMsg<> followUpId) &&;

  Message message;
  ErrorScope scope;
  // A second message SQL Server sends right after this one, such as "The
  // statement has been terminated." after a refused row.
  std::optional<Message> followUp;

 private:
  static SqlError FromRow(const MessageRow& row, std::initializer_list<MessageArgument> arguments);
};

}  // namespace quillmoor::server
