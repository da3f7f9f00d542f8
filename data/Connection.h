// ADOConnection1: the one connection to SQL Server, over ODBC.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace quillmoor::data {

class OdbcConnection;  // the live ODBC handles, private to data/

class Connection {
 public:
  explicit Connection(QString name);
  ~Connection();  // closes the connection if it is open
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const QString& Name() const;

  // An OLE DB connection string ("Provider=SQLNCLI10.1;Data Source=...").
  void SetConnectionString(const QString& text);
  const QString& ConnectionString() const;

  // Called immediately before every attempt to open.
  std::function<void(Connection&)> BeforeConnect;

  bool Connected() const;
  // Calls BeforeConnect, translates the connection string and connects
  // (15 s login timeout). Throws DataError; a failure leaves it closed.
  void Open();
  void Close();
  // After a failed request: a connection whose link to the server is gone is
  // closed, so that the next need connects afresh (reading the connection
  // string again) rather than failing for the rest of the run. True when it
  // closed it.
  bool CloseIfDead();

  // The live handles, opening first when closed; for Query.
  OdbcConnection& Live();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillmoor::data
