#include "tests/reliability/RowCheck.h"

#include <map>
#include <set>
#include <tuple>

namespace quillmoor::reliability {

using test::OdbcClient;
using test::OdbcRow;
using test::ToUtf8;

namespace {

using Sent = std::tuple<int, int, int>;  // client, row, attempt

std::string Describe(const OdbcRow& row) {
  std::string text;
  for (const auto& value : row) text += (text.empty() ? "" : " | ") + (value ? ToUtf8(*value) : "NULL");
  return text;
}

// Every attempt a client made up to its acknowledged one, by its texts.
std::map<std::pair<std::u16string, std::u16string>, Sent> SentTexts(const LoadResult& load) {
  std::map<std::pair<std::u16string, std::u16string>, Sent> sent;
  for (const auto& a : load.acknowledged) {
    for (int attempt = 0; attempt <= a.attempt; ++attempt) {
      const RowTexts t = TextsFor(a.client, a.row, attempt);
      sent[{t.first, t.second}] = {a.client, a.row, attempt};
    }
  }
  return sent;
}

}  // namespace

std::vector<OdbcRow> ReadLoadTable(OdbcClient& client, std::u16string_view table) {
  return client.Execute(u"SELECT Id, \"First\", \"Second\" FROM " + QuoteName(table)).rows;
}

std::vector<std::string> CheckLoadTable(const std::vector<OdbcRow>& rows, const LoadResult& load) {
  std::vector<std::string> faults;
  const auto sent = SentTexts(load);
  std::set<std::u16string> ids;
  std::set<Sent> stored;
  for (const OdbcRow& row : rows) {
    if (row.size() != 3 || !row[0] || !row[1] || !row[2]) {
      faults.push_back("row with a missing value: " + Describe(row));
      continue;
    }
    if (!ids.insert(*row[0]).second) faults.push_back("Id stored twice: " + Describe(row));
    const auto match = sent.find({*row[1], *row[2]});
    if (match == sent.end()) {
      faults.push_back("row that no client sent: " + Describe(row));
    } else if (!stored.insert(match->second).second) {
      faults.push_back("insert stored twice: " + Describe(row));
    }
  }
  for (const auto& a : load.acknowledged) {
    if (!stored.count({a.client, a.row, a.attempt})) {
      faults.push_back("acknowledged insert missing: client " + std::to_string(a.client) + " row " +
                       std::to_string(a.row) + " attempt " + std::to_string(a.attempt));
    }
  }
  constexpr size_t shown = 20;
  if (faults.size() > shown) {
    const size_t more = faults.size() - shown;
    faults.resize(shown);
    faults.push_back("and " + std::to_string(more) + " more");
  }
  return faults;
}

}  // namespace quillmoor::reliability
