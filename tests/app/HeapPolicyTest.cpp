#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

// The sanitizers' allocator keeps a heap of its own, which the C library's
// policy does not reach.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLMOOR_OWN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMOOR_OWN_HEAP 1
#endif
#endif

namespace quillmoor::app {
namespace {

int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t totalPages = 0;
  int64_t residentPages = 0;
  statm >> totalPages >> residentPages;
  return residentPages * sysconf(_SC_PAGESIZE);
}

// Lets the event loop wait once, as it does between the user's actions.
void WaitInTheEventLoop() {
  QEventLoop loop;
  QTimer::singleShot(20, &loop, &QEventLoop::quit);
  loop.exec();
}

// 64 MiB in blocks of a row store's sizes, filled, then freed below a block
// still in use, as when a small table follows a large one.
TEST(HeapPolicy, GivesBackHeapFreedBelowABlockInUseOnceTheEventLoopWaits) {
#ifdef QUILLMOOR_OWN_HEAP
  GTEST_SKIP() << "the sanitizer's allocator keeps a heap of its own";
#endif
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 256; ++i) blocks.push_back(std::make_unique<char[]>(256 << 10));
  const auto inUse = std::make_unique<char[]>(200 << 10);
  WaitInTheEventLoop();
  const int64_t filled = ResidentBytes();
  blocks.clear();
  WaitInTheEventLoop();
  EXPECT_GT(filled - ResidentBytes(), int64_t{48} << 20);
}

}  // namespace
}  // namespace quillmoor::app
