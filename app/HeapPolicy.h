// How the window's process uses the C library's heap: which blocks get
// mappings of their own, how much freed heap is kept for the next large
// result set, and when the rest is given back to the system.
#pragma once

#include <QObject>
#include <cstddef>

class QAbstractEventDispatcher;

namespace quillmoor::app {

class HeapPolicy : public QObject {
 public:
  // Sets the heap's thresholds, and gives freed heap back whenever the
  // event loop of dispatcher is about to wait.
  explicit HeapPolicy(QAbstractEventDispatcher* dispatcher);

 private:
  static constexpr int kMappedBlockBytes = 1 << 20;
  static constexpr int kKeptFreeHeapBytes = 16 << 20;

  void GiveBackFreedHeap();

  // The fewest free bytes the heap has had since it last gave memory back:
  // what was freed beyond them is still resident.
  std::size_t lowestFreeSinceRelease_ = 0;
};

}  // namespace quillmoor::app
