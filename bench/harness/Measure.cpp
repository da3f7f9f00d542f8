#include "bench/harness/Measure.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillmoor::bench {
namespace {

double MedianOf(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + middle);
  return (lower + upper) / 2;
}

}  // namespace

Plan ReadPlanFor(long long rows, const Plan& plan) {
  return rows >= 1000000 ? Plan{1, std::min(plan.runs, 5)} : plan;
}

double Samples::Median() const { return MedianOf(values_); }

double Samples::Spread() const {
  const double median = Median();
  std::vector<double> deviations;
  deviations.reserve(values_.size());
  for (double v : values_) deviations.push_back(std::abs(v - median));
  return MedianOf(deviations) / median;
}

double PairedSamples::Ratio() const {
  std::vector<double> ratios;
  const auto& s = subject.Values();
  const auto& b = baseline.Values();
  for (size_t i = 0; i < s.size() && i < b.size(); ++i) ratios.push_back(s[i] / b[i]);
  return MedianOf(ratios);
}

double TimeOnce(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Samples Measure(const Plan& plan, const std::function<void()>& fn) {
  for (int i = 0; i < plan.warmups; ++i) fn();
  Samples samples;
  for (int i = 0; i < plan.runs; ++i) samples.Add(TimeOnce(fn));
  return samples;
}

PairedSamples MeasurePair(const Plan& plan, const std::function<void()>& subject,
                          const std::function<void()>& baseline) {
  return MeasureAgainst(plan, subject, {baseline}).front();
}

std::vector<PairedSamples> MeasureAgainst(const Plan& plan, const std::function<void()>& subject,
                                          const std::vector<std::function<void()>>& baselines) {
  for (int i = 0; i < plan.warmups; ++i) {
    for (const auto& baseline : baselines) baseline();
    subject();
  }
  std::vector<Samples> baselineSamples(baselines.size());
  Samples subjectSamples;
  for (int i = 0; i < plan.runs; ++i) {
    for (size_t b = 0; b < baselines.size(); ++b) baselineSamples[b].Add(TimeOnce(baselines[b]));
    subjectSamples.Add(TimeOnce(subject));
  }
  std::vector<PairedSamples> pairs;
  for (Samples& samples : baselineSamples) pairs.push_back({subjectSamples, std::move(samples)});
  return pairs;
}

}  // namespace quillmoor::bench
