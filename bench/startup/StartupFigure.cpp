#include "bench/startup/StartupFigure.h"

#include <sched.h>

#include <stdexcept>

#include "bench/harness/ChildProcess.h"

namespace quillmoor::bench {

namespace {

// Keeps this process, and so the probes it spawns, on the processor it runs
// on while alive, and on the next one it may use when given two: every probe
// then starts on the same processors, instead of wherever the scheduler puts
// it, so that processors of different speed on a shared machine do not
// scatter the pairs. The program loads fontconfig's configuration on a
// second thread while its libraries load; with a single processor that
// thread has nowhere to run beside them.
class OnProcessors {
 public:
  explicit OnProcessors(int count) {
    const int current = sched_getcpu();
    pinned_ = sched_getaffinity(0, sizeof before_, &before_) == 0 && current >= 0;
    if (!pinned_) return;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    CPU_SET(current, &chosen);
    for (int step = 1; step < CPU_SETSIZE && CPU_COUNT(&chosen) < count; ++step)
      if (CPU_ISSET((current + step) % CPU_SETSIZE, &before_)) CPU_SET((current + step) % CPU_SETSIZE, &chosen);
    pinned_ = sched_setaffinity(0, sizeof chosen, &chosen) == 0;
  }
  ~OnProcessors() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  OnProcessors(const OnProcessors&) = delete;
  OnProcessors& operator=(const OnProcessors&) = delete;

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

void RunProbe(const std::string& program) {
  const ChildResult result = RunChild({program}, {"QT_QPA_PLATFORM=offscreen"});
  if (result.exitCode != 0)
    throw std::runtime_error(program + " ended with exit code " + std::to_string(result.exitCode));
}

}  // namespace

ReportRow StartupFigure(const std::string& figure, const std::string& windowProbe, const std::string& bareProbe,
                        const Plan& plan, int processors, std::optional<double> atMost) {
  const OnProcessors pin(processors);
  const PairedSamples pair = MeasurePair(plan, [&] { RunProbe(windowProbe); }, [&] { RunProbe(bareProbe); });
  ReportRow row = RatioRow(figure, pair, atMost.value_or(0));
  if (!atMost) row.goal = row.holds = "-";
  return row;
}

}  // namespace quillmoor::bench
