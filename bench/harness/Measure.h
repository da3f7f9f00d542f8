// Timing with warm-up, several runs, median and spread.
//
// Every figure of the benchmarks is a ratio against a baseline measured in the
// same run, so the pair is timed alternately: a change of load on the machine
// falls on both sides alike instead of on one of them.
#pragma once

#include <functional>
#include <vector>

namespace quillmoor::bench {

struct Plan {
  int warmups = 1;
  int runs = 5;
};

// A read of a million rows takes a second or more: five runs of it do, so
// that one run caught in a slow spell of the machine moves no median.
Plan ReadPlanFor(long long rows, const Plan& plan);

// Durations in seconds of the runs of one measurement.
class Samples {
 public:
  void Add(double seconds) { values_.push_back(seconds); }
  bool Empty() const { return values_.empty(); }
  double Median() const;
  // Median absolute deviation from the median, relative to the median.
  double Spread() const;
  const std::vector<double>& Values() const { return values_; }

 private:
  std::vector<double> values_;
};

struct PairedSamples {
  Samples subject;
  Samples baseline;
  // The median of the ratios of runs taken one after the other: a change of
  // load during the measurement moves both runs of a pair alike.
  double Ratio() const;
};

// Seconds that fn takes, on the steady clock.
double TimeOnce(const std::function<void()>& fn);

Samples Measure(const Plan& plan, const std::function<void()>& fn);

// Warms both up, then alternates baseline and subject run by run.
PairedSamples MeasurePair(const Plan& plan, const std::function<void()>& subject,
                          const std::function<void()>& baseline);

// The same for a subject and several baselines, taken in turn round by
// round (the baselines first); one pair per baseline, in their order.
std::vector<PairedSamples> MeasureAgainst(const Plan& plan, const std::function<void()>& subject,
                                          const std::vector<std::function<void()>>& baselines);

}  // namespace quillmoor::bench
