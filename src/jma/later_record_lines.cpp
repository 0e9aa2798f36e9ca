#include "jma/later_record_lines.h"

#include <algorithm>
#include <string_view>

#include "jma/info_record_line.h"

namespace tobrel {

namespace {

constexpr std::size_t MaxNameBytes = 120;
constexpr std::size_t MaxWordBytes = 40;
// JMA's headlines run to a few sentences; the caps keep a hostile text
// from filling the block.
constexpr std::size_t MaxHeadlineBytes = 1500;
constexpr std::size_t MaxAdvisoryBytes = 600;
constexpr std::string_view FullWidthSpace = "　";

// A piece of a list field: no "/" or ";" inside.
std::string Piece(std::string_view text, std::size_t maxBytes = MaxNameBytes) {
    return InfoFieldText(text, maxBytes, "/;");
}

std::string Joined(const std::vector<std::string>& pieces, char separator) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        text += (i > 0 ? std::string(1, separator) : std::string()) + pieces[i];
    return text;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A time, or one of the words allowed in its place; anything else is empty.
std::string TimeOrWord(const std::string& text, std::initializer_list<std::string_view> words) {
    if (std::find(words.begin(), words.end(), text) != words.end())
        return text;
    return InfoTimeField(text);
}

// JMA's text on one line: each line without the spaces around it, the lines
// joined as they are (Japanese sentences need no space between them).
std::string OneLine(std::string_view text, std::size_t maxBytes) {
    std::string joined;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        for (bool trimmed = true; trimmed;) {
            trimmed = false;
            for (std::string_view space : {std::string_view(" "), std::string_view("\r"),
                                           std::string_view("\t"), FullWidthSpace}) {
                while (line.substr(0, space.size()) == space)
                    line.remove_prefix(space.size()), trimmed = true;
                while (line.size() >= space.size() &&
                       line.substr(line.size() - space.size()) == space)
                    line.remove_suffix(space.size()), trimmed = true;
            }
        }
        joined += line;
    }
    return InfoFieldText(joined, maxBytes);
}

std::string StationPiece(const TTsunamiStation& station) {
    std::string highest;
    if (!station.MaxHeight.empty())
        highest = Piece(station.MaxHeight, MaxWordBytes) + "m" + (station.MaxOver ? "以上" : "");
    else if (station.MaxCondition == "観測中" || station.MaxCondition == "微弱" ||
             station.MaxCondition == "欠測")
        highest = station.MaxCondition;
    const bool initial = station.Initial == "押し" || station.Initial == "引き";
    return Joined({Piece(station.Name), Piece(station.Area),
                   TimeOrWord(station.FirstTime, {"識別不能", "欠測"}),
                   initial ? station.Initial : "", InfoTimeField(station.MaxTime), highest,
                   station.Rising && !station.MaxHeight.empty() ? "上昇中" : "",
                   station.Important ? "重要" : ""},
                  ';');
}

std::string EstimatesField(const std::vector<TTsunamiEstimate>& estimates) {
    std::vector<std::string> pieces;
    for (const TTsunamiEstimate& estimate : estimates) {
        const std::string area = Piece(estimate.Area);
        if (area.empty())
            continue;
        pieces.push_back(
            Joined({area, TimeOrWord(estimate.Arrival, {"到達と推定"}),
                    Piece(estimate.Height, MaxWordBytes), estimate.Important ? "重要" : ""},
                   ';'));
    }
    return Joined(pieces, '/');
}

std::string TideStationsField(const std::vector<TTideStation>& stations) {
    std::vector<std::string> pieces;
    for (const TTideStation& station : stations) {
        const std::string name = Piece(station.Name);
        if (name.empty())
            continue;
        pieces.push_back(Joined({name, Piece(station.Area), InfoTimeField(station.HighTide),
                                 TimeOrWord(station.Arrival, {"ただちに", "到達中", "到達"})},
                                ';'));
    }
    return Joined(pieces, '/');
}

std::string SerialField(const std::string& serial) {
    return IsDigits(serial) && serial.size() <= 6 ? serial : std::string();
}

// Fields 1 to 7, alike in every type.
std::vector<std::string> Head(std::size_t count, const char* type, const std::string& kind,
                              const TInfoMarks& marks, const std::string& serial) {
    std::vector<std::string> fields(count);
    fields[0] = type;
    fields[1] = kind;
    PutInfoMarks(marks, fields);
    fields[5] = SerialField(serial);
    fields[6] = InfoTimeField(marks.ReportTime);
    return fields;
}

bool Cancelled(const TInfoMarks& marks) {
    return marks.InfoType == TInfoMarks::itCancelled;
}

} // namespace

std::string TsunamiStationsField(const std::vector<TTsunamiStation>& stations) {
    std::vector<std::string> pieces;
    for (const TTsunamiStation& station : stations)
        if (!Piece(station.Name).empty())
            pieces.push_back(StationPiece(station));
    return Joined(pieces, '/');
}

std::string LongPeriodGroupsField(const std::vector<TAreaLongPeriod>& areas) {
    std::vector<std::string> groups;
    std::vector<std::string> taken; // each area once, in its first group
    for (char level = '4'; level >= '1'; --level) {
        std::string codes;
        for (const TAreaLongPeriod& area : areas) {
            if (area.Class != std::string(1, level) || area.Code.size() != 3 ||
                !IsDigits(area.Code) ||
                std::find(taken.begin(), taken.end(), area.Code) != taken.end())
                continue;
            taken.push_back(area.Code);
            codes += area.Code;
        }
        if (!codes.empty())
            groups.push_back(std::string(1, level) + ":" + codes);
    }
    return Joined(groups, '/');
}

std::string MakeTsunamiObservationLine(const TTsunamiObservation& info,
                                       const std::string& pictureNumber) {
    std::vector<std::string> fields =
        Head(15, "71", std::to_string(static_cast<int>(info.Kind)), info.Marks, info.Serial);
    if (!Cancelled(info.Marks)) {
        fields[7] = info.Grade >= 1 && info.Grade <= 4 ? std::to_string(info.Grade) : "";
        fields[8] = TsunamiStationsField(info.Stations);
        fields[9] = EstimatesField(info.Estimates);
        fields[10] = TideStationsField(info.TideStations);
        const std::vector<std::string> hypocentre = HypocentreFields(info.Hypocentre);
        fields[11] = hypocentre[0]; // origin time
        fields[12] = hypocentre[1]; // epicentre
        fields[13] = hypocentre[5]; // magnitude
        fields[14] = InfoPictureField(pictureNumber);
    }
    return JoinInfoFields(fields);
}

std::string MakeLongPeriodLine(const TLongPeriodInfo& info, const std::string& pictureNumber) {
    const bool maxClass =
        info.MaxClass.size() == 1 && info.MaxClass[0] >= '0' && info.MaxClass[0] <= '4';
    std::vector<std::string> fields = Head(
        17, "61", maxClass && !Cancelled(info.Marks) ? info.MaxClass : "", info.Marks, info.Serial);
    if (!Cancelled(info.Marks)) {
        const std::vector<std::string> hypocentre = HypocentreFields(info.Hypocentre);
        std::copy(hypocentre.begin(), hypocentre.end(), fields.begin() + 7);
        fields[13] = IntensityRank(info.MaxIntensity) > 0 ? info.MaxIntensity : "";
        const bool category =
            info.Category.size() == 1 && info.Category[0] >= '1' && info.Category[0] <= '4';
        fields[14] = category ? info.Category : "";
        fields[15] = LongPeriodGroupsField(info.Areas);
        fields[16] = InfoPictureField(pictureNumber);
    }
    return JoinInfoFields(fields);
}

std::string MakeNankaiLine(const TNankaiInfo& info) {
    std::vector<std::string> fields =
        Head(11, "8", std::to_string(static_cast<int>(info.Kind)), info.Marks, info.Serial);
    if (!Cancelled(info.Marks)) {
        const bool keyword = info.Kind == TNankaiInfo::nkExtra &&
                             (info.Keyword == "調査中" || info.Keyword == "巨大地震警戒" ||
                              info.Keyword == "巨大地震注意" || info.Keyword == "調査終了");
        fields[7] = keyword ? info.Keyword : "";
        fields[8] = OneLine(info.Title, MaxNameBytes);
        fields[9] = OneLine(info.Headline, MaxHeadlineBytes);
        fields[10] = OneLine(info.NextAdvisory, MaxAdvisoryBytes);
    }
    return JoinInfoFields(fields);
}

} // namespace tobrel
