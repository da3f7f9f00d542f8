// How the benchmarks reach the server under test: the bare client through
// unixODBC's FreeTDS driver, the window through the text of its panel 1.
#pragma once

#include <string>

namespace quillmoor::bench {

inline std::string OdbcConnectionString(const std::string& host, int port, const std::string& database) {
  return "DRIVER={FreeTDS};SERVER=" + host + ";PORT=" + std::to_string(port) + ";DATABASE=" + database +
         ";UID=quillmoor;PWD=;TDS_Version=7.4;ClientCharset=UTF-8";
}

inline std::string OleDbConnectionString(const std::string& host, int port) {
  return "Provider=SQLNCLI10.1;Persist Security Info=False;User ID=quillmoor;Initial Catalog=master;Data Source=" +
         host + "," + std::to_string(port) + ";Initial File Name=\"\";Server SPN=\"\"";
}

}  // namespace quillmoor::bench
