#include "bulletin/eew_marks.h"

#include "common/comma_fields.h"

namespace tobrel {

namespace {

// The fields after the cancellation's seven.
constexpr std::size_t CancellationFields = 7;

} // namespace

TEewMarks ReadEewMarks(const std::vector<std::string>& fields) {
    TEewMarks marks;
    const std::string kind = fields.empty() ? std::string() : fields[0];
    if (kind == "3") {
        marks.Cancellation = true;
        return marks;
    }
    if (kind != "1" && kind != "2")
        return marks;
    marks.Class = kind == "1" ? TReportClass::rcDrill : TReportClass::rcTest;
    bool values = false;
    for (std::size_t i = CancellationFields; i < fields.size(); ++i)
        values = values || !fields[i].empty();
    // A line that ends before field 8 carries no values either.
    marks.Cancellation = !values;
    return marks;
}

TEewMarks ReadEewMarks(std::string_view line) {
    return ReadEewMarks(SplitCommaFields(line));
}

} // namespace tobrel
