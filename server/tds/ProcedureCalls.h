// RPC calls: sp_executesql and the prepared-statement procedures (sp_prepare,
// sp_execute, sp_prepexec, sp_unprepare) are carried out here as batches with
// parameters, because their statement handles are per connection and come
// back as output parameters; every other procedure goes to the engine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/engine/Engine.h"
#include "server/tds/Requests.h"
#include "server/tds/ResponseSink.h"

namespace quillmoor::tds {

class ProcedureCalls {
 public:
  explicit ProcedureCalls(server::Session& session) : session_(session) {}

  // Runs one call; its results go to sink, its INT output values (statement
  // handles) to *outputs. Returns the SQL text it ran (empty when none), so
  // the caller can follow SET options in it.
  std::u16string Run(const RpcCall& call, ResponseSink& sink, std::vector<ResponseSink::OutputValue>* outputs);

  // The parameter names a declaration list gives, in order, without '@':
  // "@P1 nvarchar(50), @P2 datetime" gives {"P1", "P2"}.
  static std::vector<std::u16string> DeclaredNames(std::u16string_view declarations);

 private:
  struct Prepared {
    std::u16string sql;
    std::vector<std::u16string> names;
  };

  std::u16string ExecuteSql(const RpcCall& call, ResponseSink& sink);
  std::u16string Prepare(const RpcCall& call, ResponseSink& sink, std::vector<ResponseSink::OutputValue>* outputs,
                         bool execute);
  std::u16string Execute(const RpcCall& call, ResponseSink& sink);
  void Unprepare(const RpcCall& call, ResponseSink& sink);
  void RunPrepared(const Prepared& prepared, const RpcCall& call, size_t firstValue, ResponseSink& sink);
  bool CheckTypes(const RpcCall& call, ResponseSink& sink);

  server::Session& session_;
  std::map<int32_t, Prepared> prepared_;
  int32_t nextHandle_ = 1;
};

// The procedure a call names, lower-cased and without "sys." or "master.."
// style qualifiers; called by id, the name of that id.
std::u16string ProcedureName(const RpcCall& call);

}  // namespace quillmoor::tds
