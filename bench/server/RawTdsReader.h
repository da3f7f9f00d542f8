// A TDS client that does nothing with what it reads: it logs in without
// encryption, sends a batch and takes in the response's bytes unparsed. Its
// read of a table is the server's own part of a client's read (the query,
// SQLite, encoding the rows, the packets and the socket), without a client
// library's parsing and text conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bench/server/SqliteReader.h"

namespace quillmoor::test {
class RawTdsClient;
}

namespace quillmoor::bench {

class RawTdsReader {
 public:
  // Connected to database on the server at host:port.
  RawTdsReader(const std::string& host, int port, const std::u16string& database);
  ~RawTdsReader();

  // Runs sql and returns the rows its final DONE counts; bytes are what the
  // response carried, packet headers left out.
  struct Response {
    int64_t rows = 0;
    int64_t bytes = 0;
  };
  Response Read(const std::u16string& sql);

 private:
  std::unique_ptr<test::RawTdsClient> client_;
};

}  // namespace quillmoor::bench
