#pragma once

#include <string>

#include "common/date_time.h"

namespace tobrel {

// Removes the first comma-separated field from line and returns it in field.
// An empty line gives an empty field; a line without a comma is all field.
void CutFirstField(std::string& line, std::string& field);

// "yyyymmddhhnnss" (local time) to a date-time; 0 for anything else. Only a
// text of exactly 14 characters (not bytes) is taken apart; a part of it that
// is not a number is written to the error log as "StrToDateTimeEx2".
TDateTime StrToDateTimeEx2(const std::string& text);

} // namespace tobrel
