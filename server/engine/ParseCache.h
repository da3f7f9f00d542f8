// The parsed form of the texts a session runs again and again.
//
// A client that sends the same parameterised statement for every row
// (sp_executesql with the same text and parameter definitions, as drivers
// send an insert) would have it parsed anew each time. ParseBatch and
// ParseParameterDefinitions are pure, so a text parses to the same result
// under the same options: the last few short texts that parsed without an
// error are kept with their result, which nothing changes once it is made.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/engine/Parser.h"

namespace quillmoor::server {

class ParseCache {
 public:
  // ParseBatch(sql, options), from memory when this text was parsed lately.
  std::shared_ptr<const ParseResult> Batch(std::u16string_view sql, const ParseOptions& options);
  // ParseParameterDefinitions(text), likewise.
  std::shared_ptr<const ParameterListResult> Parameters(std::u16string_view text);

 private:
  template <typename Result>
  struct Entry {
    std::u16string text;
    ParseOptions options;
    std::shared_ptr<const Result> result;
  };
  template <typename Result>
  using Entries = std::vector<Entry<Result>>;  // the most recently used first

  template <typename Result, typename ParseFn>
  static std::shared_ptr<const Result> Lookup(Entries<Result>& entries, std::u16string_view text,
                                              const ParseOptions& options, ParseFn parse);

  Entries<ParseResult> batches_;
  Entries<ParameterListResult> parameters_;
};

}  // namespace quillmoor::server
