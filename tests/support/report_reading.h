#pragma once

#include <optional>
#include <string>

#include "posting/quake_report.h"
#include "record_reading.h"

namespace tobrel::test {

// The posting policy's report of a line; nothing for a line of no known type.
inline std::optional<TQuakeReport> ReportOf(const std::string& line) {
    const std::optional<TRecord> record = ReadRecord(line);
    return record ? ReadQuakeReport(*record) : std::nullopt;
}

} // namespace tobrel::test
