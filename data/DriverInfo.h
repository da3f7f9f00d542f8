// What the driver says about itself and the server it reached.
#pragma once

#include <QString>
#include <optional>

namespace quillmoor::data {

class Connection;

struct DriverInfo {
  QString driverName;     // the driver's file, as SQLGetInfo gives it
  QString driverVersion;
  QString serverName;     // the DBMS name and version from the login
  QString serverVersion;
  std::optional<QString> tdsVersion;  // "7.4"; only FreeTDS tells it
};

// Asks the driver of the live connection (opening it first when closed).
// Throws DataError when the connection cannot be opened.
DriverInfo DescribeDriver(Connection& connection);

}  // namespace quillmoor::data
