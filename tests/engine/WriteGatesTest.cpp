// The gates of database files: one gate a file on disk, whichever spelling
// of its path asks, and a fresh gate once the old one was forgotten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server/engine/WriteGate.h"
#include "tests/support/TemporaryDirectory.h"

namespace quillmoor::server {
namespace {

TEST(WriteGates, SpellingsOfOneFileShareItsGateUntilItIsForgotten) {
  const test::TemporaryDirectory scratch;
  const std::filesystem::path folder = scratch.Path() / "data";
  std::filesystem::create_directory(folder);
  std::ofstream(folder / "A.mdf") << "a";
  std::ofstream(folder / "B.mdf") << "b";
  std::filesystem::create_directory_symlink(folder, scratch.Path() / "link");

  WriteGates gates;
  const std::shared_ptr<WriteGate> a = gates.For(folder / "A.mdf");
  EXPECT_EQ(gates.For(folder / "A.mdf"), a);
  EXPECT_EQ(gates.For(scratch.Path() / "link" / "A.mdf"), a);
  EXPECT_EQ(gates.For(folder / "sub" / ".." / "A.mdf"), a);
  EXPECT_NE(gates.For(folder / "B.mdf"), a);

  // Forgotten under one spelling, the file gets a new gate under every one.
  gates.Forget(scratch.Path() / "link" / "A.mdf");
  const std::shared_ptr<WriteGate> again = gates.For(folder / "A.mdf");
  EXPECT_NE(again, a);
  EXPECT_EQ(gates.For(scratch.Path() / "link" / "A.mdf"), again);
}

}  // namespace
}  // namespace quillmoor::server
