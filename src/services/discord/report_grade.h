#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bulletin/record.h"

namespace tobrel {

// What a report says at its strongest, in words and in the colour readers know
// it by from JMA's maps: the intensity (an early warning's forecast maximum,
// the information's observed maximum, the strong-motion estimate) in JMA's
// intensity colours, or the tsunami grade in JMA's tsunami colours. Discord's
// embed carries it.
struct TReportGrade {
    std::string Words;    // "最大震度5強", "予想最大震度4", "津波警報"
    std::uint32_t Colour; // 0xRRGGBB
};

// The grade of a record; nothing for a cancellation, a record without an
// intensity or grade, or one that tells of no report.
std::optional<TReportGrade> ReportGrade(const TRecord& record);

} // namespace tobrel
