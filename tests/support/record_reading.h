#pragma once

#include <optional>
#include <string>
#include <utility>

#include "bulletin/record.h"
#include "common/comma_fields.h"
#include "rules/report_facts.h"

namespace tobrel::test {

// A line read as the intake reads it: null for a line of no known type.
inline TRecordRef RecordOf(const std::string& line) {
    return ReadSharedRecord(line);
}

// A line read as the intake reads it, or for a line of no known type a
// record of no kind with its fields: what a field list is made from.
inline TRecord AnyRecord(const std::string& line) {
    if (std::optional<TRecord> record = ReadRecord(line))
        return std::move(*record);
    TRecord record;
    record.Line = line;
    record.Fields = SplitCommaFields(line);
    return record;
}

// The rules' facts of a line; nothing for a line of no known type.
inline std::optional<TReportFacts> FactsOf(const std::string& line) {
    const std::optional<TRecord> record = ReadRecord(line);
    return record ? ReadReportFacts(*record) : std::nullopt;
}

} // namespace tobrel::test
