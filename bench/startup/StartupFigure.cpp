#include "bench/startup/StartupFigure.h"

#include <sched.h>

#include <stdexcept>

#include "bench/harness/ChildProcess.h"

namespace quillmoor::bench {

namespace {

// Keeps this process, and so the probes it spawns, on the processor it runs
// on while alive: every probe then starts on the same processor, instead of
// wherever the scheduler puts it, so that processors of different speed on a
// shared machine do not scatter the pairs.
class OnOneProcessor {
 public:
  OnOneProcessor() {
    pinned_ = sched_getaffinity(0, sizeof before_, &before_) == 0 && sched_getcpu() >= 0;
    if (!pinned_) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OnOneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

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
                        const Plan& plan, std::optional<double> atMost) {
  const OnOneProcessor pin;
  const PairedSamples pair = MeasurePair(plan, [&] { RunProbe(windowProbe); }, [&] { RunProbe(bareProbe); });
  ReportRow row = RatioRow(figure, pair, atMost.value_or(0));
  if (!atMost) row.goal = row.holds = "-";
  return row;
}

}  // namespace quillmoor::bench
