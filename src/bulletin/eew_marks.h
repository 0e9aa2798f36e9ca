#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// Whether a report is a real one, a drill or a test.
enum class TReportClass { rcReal, rcDrill, rcTest };

// What the first field of an EEW record line says besides the values: the
// report's class and whether it cancels the warning. Kind 3 cancels a real
// report. A drill's or a test's cancellation keeps its kind (1 or 2) and, like
// every cancellation, carries nothing after field 7: no epicentre, magnitude,
// intensity, areas or picture.
struct TEewMarks {
    TReportClass Class = TReportClass::rcReal;
    bool Cancellation = false;
};

TEewMarks ReadEewMarks(const std::vector<std::string>& fields);
TEewMarks ReadEewMarks(std::string_view line);

} // namespace tobrel
