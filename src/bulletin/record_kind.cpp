/*
 * Classifies a record line by its whole first field alone. RecordTypeNumber accepts only a single
 * digit 0 to 8 or exactly "61" or "71", and RecordKindOf maps that number to a kind, folding 0 to
 * 4 into early warnings. ShownRecordType quotes the same field for log lines, cut to 24.
 */
#include "bulletin/record_kind.h"

#include <charconv>

#include "common/text_encoding.h"

namespace tobrel {

namespace {

constexpr std::size_t ShownLength = 24;

std::string_view FirstField(std::string_view line) {
    // With no comma, find gives npos and the whole line is the first field.
    return line.substr(0, line.find(','));
}

} // namespace

std::optional<int> RecordTypeNumber(std::string_view line) {
    const std::string_view first = FirstField(line);
    // Digits only: from_chars would take a sign, and "0a" for 0.
    if (first.empty() || first.size() > 2 || first.find_first_not_of("0123456789") != first.npos)
        return std::nullopt;
    int type = -1;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), type);
    if (error != std::errc() || end != first.data() + first.size())
        return std::nullopt;
    // "00" and "05" are no types either: a type is written without a leading 0.
    if (first.size() == 2 && type != 61 && type != 71)
        return std::nullopt;
    // A single "9" passes the tests above and is refused only here; "61" passes both and yields
    // 61.
    if (type > 8 && type != 61 && type != 71)
        return std::nullopt;
    return type;
}

TRecordKind RecordKindOf(std::string_view line) {
    const std::optional<int> type = RecordTypeNumber(line);
    if (!type)
        return TRecordKind::rkNone;
    switch (*type) {
    case 5:
        return TRecordKind::rkStrongMotion;
    case 6:
        return TRecordKind::rkQuakeInfo;
    case 7:
        return TRecordKind::rkTsunamiInfo;
    case 8:
        return TRecordKind::rkNankai;
    case 61:
        return TRecordKind::rkLongPeriod;
    case 71:
        return TRecordKind::rkTsunamiObs;
    default:
        return TRecordKind::rkEew; // 0 to 4
    }
}

std::string ShownRecordType(std::string_view line) {
    return LogLineText(FirstField(line), ShownLength);
}

} // namespace tobrel
