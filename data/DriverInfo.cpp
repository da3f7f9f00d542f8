#include "data/DriverInfo.h"

#include "data/Connection.h"
#include "data/OdbcConnection.h"
#include "data/OdbcDiagnostics.h"

namespace quillmoor::data {

namespace {

// FreeTDS answers this private information type with the negotiated TDS
// version as major << 16 | minor.
constexpr SQLUSMALLINT kFreeTdsTdsVersion = 1300;

QString InfoText(SQLHDBC connection, SQLUSMALLINT type) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT bytes = 0;
  if (!Succeeded(SQLGetInfoW(connection, type, buffer, sizeof buffer, &bytes))) return {};
  const qsizetype units = std::min<qsizetype>(bytes / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR)), 255);
  return QString(reinterpret_cast<const QChar*>(buffer), units);
}

}  // namespace

DriverInfo DescribeDriver(Connection& connection) {
  const SQLHDBC handle = connection.Live().Handle();
  DriverInfo info;
  info.driverName = InfoText(handle, SQL_DRIVER_NAME);
  info.driverVersion = InfoText(handle, SQL_DRIVER_VER);
  info.serverName = InfoText(handle, SQL_DBMS_NAME);
  info.serverVersion = InfoText(handle, SQL_DBMS_VER);
  // Another driver may give the number another meaning, so only FreeTDS's is asked.
  if (info.driverName.contains(u"tdsodbc", Qt::CaseInsensitive)) {
    SQLUINTEGER version = 0;
    SQLSMALLINT length = 0;
    if (Succeeded(SQLGetInfoW(handle, kFreeTdsTdsVersion, &version, sizeof version, &length)) && version != 0)
      info.tdsVersion = QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF);
  }
  return info;
}

}  // namespace quillmoor::data
