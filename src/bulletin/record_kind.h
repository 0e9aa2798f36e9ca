#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrel {

// What a record line is, by its whole first field (the record type): 0 to 4
// an early warning (the digit is also its kind), 5 strong motion, 6 earthquake
// information, 7 tsunami information, 71 tsunami observations, 61 long-period
// ground motion, 8 the Nankai Trough. Any other first field ("0a", "5x",
// "10", "9", an empty one) is no record this program reads.
enum class TRecordKind {
    rkNone,
    rkEew,
    rkStrongMotion,
    rkQuakeInfo,
    rkTsunamiInfo,
    rkTsunamiObs,
    rkLongPeriod,
    rkNankai
};

TRecordKind RecordKindOf(std::string_view line);

// The record type as a number (0 to 8, 61 or 71) of a line this program
// reads; nothing for any other line.
std::optional<int> RecordTypeNumber(std::string_view line);

// The first field as a log line quotes it: control characters as spaces, and
// a long one cut, never inside a character.
std::string ShownRecordType(std::string_view line);

} // namespace tobrel
