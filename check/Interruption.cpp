#include "check/Interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace quillmoor::check {

namespace {

std::mutex& CleanupLock() {
  static std::mutex lock;
  return lock;
}

std::function<void()>& Cleanup() {
  static std::function<void()> cleanup;
  return cleanup;
}

sigset_t InterruptingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

void WatchForInterruption() {
  const sigset_t signals = InterruptingSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int received = 0;
    sigwait(&signals, &received);
    std::lock_guard<std::mutex> hold(CleanupLock());
    std::fputs("\nquillmoor-check: interrupted\n", stderr);
    if (Cleanup()) Cleanup()();
    std::fflush(stderr);
    _exit(2);
  }).detach();
}

void SetInterruptionCleanup(std::function<void()> cleanup) {
  std::lock_guard<std::mutex> hold(CleanupLock());
  Cleanup() = std::move(cleanup);
}

}  // namespace quillmoor::check
