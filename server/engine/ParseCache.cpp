#include "server/engine/ParseCache.h"

#include <algorithm>

namespace quillmoor::server {

namespace {

// Texts kept per kind: a client's handful of statements, not every text it
// ever sent.
constexpr size_t kKept = 8;
// Longer texts are parsed each time: they are rarely sent twice, and their
// trees would hold memory for nothing.
constexpr size_t kLongestKept = 1024;

}  // namespace

template <typename Result, typename ParseFn>
std::shared_ptr<const Result> ParseCache::Lookup(Entries<Result>& entries, std::u16string_view text,
                                                 const ParseOptions& options, ParseFn parse) {
  auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry<Result>& entry) {
    return entry.options == options && entry.text == text;
  });
  if (found != entries.end()) {
    std::rotate(entries.begin(), found, found + 1);
    return entries.front().result;
  }
  auto result = std::make_shared<const Result>(parse());
  // A failed parse is reported and not run: nothing to save the next time.
  if (text.size() > kLongestKept || result->error) return result;
  if (entries.size() == kKept) entries.pop_back();
  entries.insert(entries.begin(), Entry<Result>{std::u16string(text), options, result});
  return result;
}

std::shared_ptr<const ParseResult> ParseCache::Batch(std::u16string_view sql, const ParseOptions& options) {
  return Lookup(batches_, sql, options, [&] { return ParseBatch(sql, options); });
}

std::shared_ptr<const ParameterListResult> ParseCache::Parameters(std::u16string_view text) {
  // The definitions' parse takes no options.
  return Lookup(parameters_, text, ParseOptions{}, [&] { return ParseParameterDefinitions(text); });
}

}  // namespace quillmoor::server
