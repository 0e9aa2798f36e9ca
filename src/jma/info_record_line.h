#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jma/info_report.h"

namespace tobrel {

// The record lines of the information after the early warnings, as the
// sibling writes them into the block: type 6 (earthquake information, 19
// fields) and type 7 (tsunami, 16 fields). Fields are separated by commas
// and never hold one: a comma in a text becomes "、", control characters
// are dropped. pictureNumber (digits only) goes into the picture's field
// (17 of type 6, the last of type 7); anything else leaves it empty. A
// cancellation fills the marks only.

std::string MakeQuakeInfoLine(const TQuakeInfo& info, const std::string& pictureNumber = {});

// kind: the telegram's own, or for a cancellation the kind of the telegram
// it cancels when that is known (empty otherwise).
std::string MakeTsunamiInfoLine(const TTsunamiInfo& info, const std::string& pictureNumber = {},
                                bool cancelledKindKnown = false);

// Field 15 of type 6: the areas grouped by class, strongest first, "!5-"
// (intensity of 5弱 or more not yet reported) last: "7:390/6+:391380".
std::string IntensityGroupsField(const std::vector<TAreaIntensity>& areas);

// An area list of type 7: "name;arrival;height" joined by "/".
std::string TsunamiAreasField(const std::vector<TTsunamiArea>& areas);

// The magnitude as the lines write it: one decimal, "8+" for Ｍ８を超える
// 巨大地震, empty when unknown.
std::string MagnitudeField(const TInfoHypocentre& hypocentre);

// Fields 8 to 13 of type 6, in order: the origin time, the epicentre's name
// and code, its place, the depth and the magnitude.
std::vector<std::string> HypocentreFields(const TInfoHypocentre& hypocentre);

// What the other record lines of information share with these: a source's
// text as a field (every character of dropped dropped too), a 14-digit time,
// a picture number, fields 3 to 5 (fields[2] to fields[4]: status, info type,
// event id), and the fields joined into a line.
std::string InfoFieldText(std::string_view text, std::size_t maxBytes, std::string_view dropped = {});
std::string InfoTimeField(const std::string& time);
std::string InfoPictureField(const std::string& number);
void PutInfoMarks(const TInfoMarks& marks, std::vector<std::string>& fields);
std::string JoinInfoFields(const std::vector<std::string>& fields);

// The strength of an intensity class for ordering: "1" 1 .. "7" 9, "!5-" 0,
// anything else -1.
int IntensityRank(std::string_view intensityClass);

} // namespace tobrel
