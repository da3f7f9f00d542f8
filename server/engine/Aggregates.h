// COUNT, SUM, MIN, MAX and AVG: which expressions are aggregates, the type
// each gives, and the accumulator that folds a group's values into it.
#pragma once

#include <optional>

#include "server/engine/Ast.h"
#include "server/engine/Collation.h"
#include "server/engine/Convert.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

// COUNT(*) or COUNT/SUM/MIN/MAX/AVG(expr).
bool IsAggregate(const Expr& e);
bool ContainsAggregate(const Expr& e);

// COUNT is an INT; SUM and AVG of an integer are an INT (a BIGINT of a
// BIGINT), of a DECIMAL a DECIMAL(38, s) (AVG at least 6 digits after the
// point), of MONEY MONEY, of FLOAT or REAL a FLOAT; 8117 for another type;
// MIN and MAX have their argument's type.
TypeDecl AggregateType(const Expr& aggregate, const TypedValue& argument);

// One aggregate over one group. NULLs are left out; SUM, MIN, MAX and AVG
// of no value are NULL, COUNT of none is 0.
class Accumulator {
 public:
  Accumulator(const Expr& aggregate, TypeDecl type, CollationRule rule) : e_(&aggregate), type_(type), rule_(rule) {}
  void Add(const TypedValue& value, const ExecutionContext& context);
  void AddRow() { ++count_; }  // COUNT(*)
  TypedValue Result() const;
  const Expr& expr() const { return *e_; }

 private:
  const Expr* e_;
  TypeDecl type_;
  CollationRule rule_;
  int64_t count_ = 0;
  int64_t sum_ = 0;
  Decimal exactSum_;
  double approximateSum_ = 0;
  std::optional<TypedValue> best_;  // MIN or MAX so far
};

}  // namespace quillmoor::server
