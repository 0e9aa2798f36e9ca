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

inline std::string Kmm(const std::string& detection, int number, const std::string& intensity) {
    return "5," + detection + "," + std::to_string(number) + "," + intensity +
           ",7,220325210154250083300003220325,0001";
}

} // namespace tobrel::test
