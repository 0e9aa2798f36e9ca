#pragma once

#include <string>

#include "bulletin/field_list.h"
#include "bulletin/record.h"
#include "common/date_time.h"

namespace tobrel {

// What the EEW field list draws on besides the record line.
struct TEewListInputs {
    int CurrentAreaCode = 350;
    std::string GoogleMapsURL;
    std::string DataFolder; // holds UpImages/, without a trailing "/"
    TClock Clock;           // "now" in Japan, as JMA's times are
};

// Turns an EEW record into its field list of 29 worded items, appended to
// list. Never throws: a failure is written to the error log as
// "TOptionsForm.MakeList" and the list keeps the items appended so far.
void MakeList(const TRecord& record, TFieldList& list, const TEewListInputs& inputs);

// Seconds until a wave arrives, "seconds" after originTime: the whole seconds
// from now to the arrival (fractions dropped), -1 once it has arrived, and
// 10000 for a time below 0 or of 600 and more, or on a failure.
int GetYuyoSec(double seconds, TDateTime originTime, const TClock& clock);

// True when areaCode, written in decimal, is one of the 3-character pieces of
// codes (the areas under warning).
bool KeihoExists(const std::string& codes, int areaCode);

// "37.30N 141.20E" -> "37.30,141.20": the coordinates as the map link takes them.
std::string FormatLatLon(const std::string& text);

// The map link with every "LatLon" (any case) replaced by the coordinates of
// latLon ("37.30N 141.20E"); empty when there are none.
std::string MapLink(const std::string& mapsUrl, const std::string& latLon);

} // namespace tobrel
