#include "bench/startup/StartupFigure.h"

#include <stdexcept>

#include "bench/harness/ChildProcess.h"

namespace quillmoor::bench {

namespace {

void RunProbe(const std::string& program) {
  const ChildResult result = RunChild({program}, {"QT_QPA_PLATFORM=offscreen"});
  if (result.exitCode != 0)
    throw std::runtime_error(program + " ended with exit code " + std::to_string(result.exitCode));
}

}  // namespace

ReportRow StartupFigure(const std::string& windowProbe, const std::string& bareProbe, const Plan& plan,
                        double atMost) {
  const PairedSamples pair = MeasurePair(plan, [&] { RunProbe(windowProbe); }, [&] { RunProbe(bareProbe); });
  return RatioRow("start-up to first paint and exit 0, vs bare 462x603 Qt window", pair, atMost);
}

ReportRow StartupAgainstTextsFigure(const std::string& windowProbe, const std::string& textsProbe, const Plan& plan) {
  const PairedSamples pair = MeasurePair(plan, [&] { RunProbe(windowProbe); }, [&] { RunProbe(textsProbe); });
  ReportRow row = RatioRow("start-up, vs bare window showing the two design texts", pair, 0);
  row.goal = row.holds = "-";
  return row;
}

}  // namespace quillmoor::bench
