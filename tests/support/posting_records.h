#pragma once

#include <string>

namespace tobrel::test {

// EEW record lines with the fields the posting policy reads; the rest as in
// the sample record.
struct TEew {
    std::string Kind = "0";
    std::string Quake = "20140413181612";
    int Number = 1;
    std::string Final = "0";
    std::string Epicentre = "福島県沖";
    std::string Magnitude = "5.1";
    std::string MaxIntensity = "3";
    std::string Areas;

    std::string Line() const {
        return Kind + "," + Quake + "," + std::to_string(Number) + "," + Final +
               ",20140413181702,20140413224802,20140413224902," + Epicentre +
               ",289,37.30N 141.20E," + Magnitude + ",60,1.8," + MaxIntensity +
               ",80.5,153.2,0," + Areas + ",正常,0001,98";
    }
};

// An earthquake information record (type 6) of the EEW sample's quake: its
// kind, information type, serial, report time, maximum intensity and the
// intensities by area.
inline std::string QuakeInfo(const std::string& kind, const std::string& infoType,
                             const std::string& serial, const std::string& reportTime,
                             const std::string& maxIntensity = "5+",
                             const std::string& intensities = "5+:220",
                             const std::string& status = "0",
                             const std::string& quake = "20140413181612") {
    return "6," + kind + "," + status + "," + infoType + "," + quake + "," + serial + "," +
           reportTime + ",20140413224902,福島県沖,289,37.30N 141.20E,60,5.1," + maxIntensity +
           "," + intensities + ",この地震による津波の心配はありません。,0002";
}

// A tsunami information record (type 7) of the EEW sample's quake: its kind,
// information type, report time and the areas under an advisory.
inline std::string TsunamiInfo(const std::string& kind, const std::string& infoType,
                               const std::string& reportTime,
                               const std::string& advisory = "福島県;20140413230000;1m",
                               const std::string& quake = "20140413181612") {
    return "7," + kind + ",0," + infoType + "," + quake + "," + reportTime + ",,," + advisory +
           ",,,,20140413224902,福島県沖,5.1,0003";
}

inline std::string Kmm(const std::string& detection, int number, const std::string& intensity) {
    return "5," + detection + "," + std::to_string(number) + "," + intensity +
           ",7,220325210154250083300003220325,0001";
}

} // namespace tobrel::test
