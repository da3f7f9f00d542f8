// Start-up to the window's first paint and back to exit code 0, against a bare
// Qt window of the same size: both are whole processes, timed from the spawn
// to the reaped exit, all on one processor.
#pragma once

#include <string>

#include "bench/harness/Measure.h"
#include "bench/harness/Report.h"

namespace quillmoor::bench {

// windowProbe and bareProbe are the two probe programs; both run on Qt's
// offscreen platform. Fails when either exits with anything but 0.
ReportRow StartupFigure(const std::string& windowProbe, const std::string& bareProbe, const Plan& plan, double atMost);

// The same against a bare window that shows the design texts, without a
// goal: how much of the start-up any window showing those texts pays.
ReportRow StartupAgainstTextsFigure(const std::string& windowProbe, const std::string& textsProbe, const Plan& plan);

}  // namespace quillmoor::bench
