#pragma once

#include <string>
#include <vector>

#include "bulletin/info_records.h"
#include "bulletin/intensity_class.h"
#include "bulletin/record_helpers.h"

namespace tobrel {

// The pieces every information record is read with (types 6, 7, 61, 71, 8).

// Field n (1-based) of a split line, or empty.
const std::string& InfoField(const std::vector<std::string>& fields, std::size_t n);
// Pieces of text separated by one character; "a//b" gives "a", "" and "b".
std::vector<std::string> SplitPieces(const std::string& text, char separator);
// A piece of a list, or empty when the list has fewer pieces.
const std::string& PieceAt(const std::vector<std::string>& pieces, std::size_t index);
// A one-digit kind from 1 to last; 0 for anything else.
int ReadInfoKind(const std::string& text, char last);
// Fields 3 and 4: an unknown mark reads as the plain one.
TInfoStatus ReadInfoStatus(const std::string& text);
TInfoType ReadInfoType(const std::string& text);

// Fields 1 to 5, alike in every record; kinds run from 1 to lastKind.
template <typename TRecord>
TRecord ReadInfoHead(const std::vector<std::string>& fields, char lastKind) {
    TRecord record;
    record.ToolType = InfoField(fields, 1);
    record.Kind = ReadInfoKind(InfoField(fields, 2), lastKind);
    record.Status = ReadInfoStatus(InfoField(fields, 3));
    record.InfoType = ReadInfoType(InfoField(fields, 4));
    record.EventId = InfoField(fields, 5);
    return record;
}

// Fields 6 to 14, alike in earthquake information (type 6) and long-period
// ground motion (61): the serial, the report time, the quake and its
// maximum intensity.
template <typename TRecord>
void ReadQuakeFields(const std::vector<std::string>& fields, TRecord& record) {
    record.Serial = InfoField(fields, 6);
    record.ReportTime = StrToDateTimeEx2(InfoField(fields, 7));
    record.OriginTime = StrToDateTimeEx2(InfoField(fields, 8));
    record.Epicentre = InfoField(fields, 9);
    record.EpicentreCode = InfoField(fields, 10);
    record.LatLon = InfoField(fields, 11);
    record.Depth = InfoField(fields, 12);
    record.Magnitude = InfoField(fields, 13);
    record.MaxIntensity = ReadIntensityClass(InfoField(fields, 14));
}

} // namespace tobrel
