// Start-up to the window's first paint and back to exit code 0, against a bare
// Qt window of the same size: both are whole processes, timed from the spawn
// to the reaped exit, all on the same one or two processors.
#pragma once

#include <optional>
#include <string>

#include "bench/harness/Measure.h"
#include "bench/harness/Report.h"

namespace quillmoor::bench {

// The row named figure: windowProbe and bareProbe are the two probe
// programs, both run on Qt's offscreen platform on the given number of
// processors (1 or 2); atMost bounds their ratio, and without it the row has
// no goal. Fails when either exits with anything but 0.
ReportRow StartupFigure(const std::string& figure, const std::string& windowProbe, const std::string& bareProbe,
                        const Plan& plan, int processors, std::optional<double> atMost);

}  // namespace quillmoor::bench
