#pragma once

#include <string>
#include <string_view>

#include "jma/feed_report.h"

namespace tobrel {

// JMA's documents after the warnings, as DM-D.S.S delivers them. None throws;
// each gives feFailure for a document that cannot be one of its kind and
// feIgnored for a telegram of its schema that it does not read.

// 津波情報 (VTSE51: 各地の満潮時刻・津波到達予想時刻に関する情報 and
// 津波観測に関する情報) and 沖合の津波観測に関する情報 (VTSE52), schema
// tsunami-information 1.0.0 or 1.1.0. Gives feTsunamiObservation.
TFeedEvent ReadTsunamiObservation(std::string_view document);

// 長周期地震動に関する観測情報 (VXSE62), schema earthquake-information.
// Gives feLongPeriod.
TFeedEvent ReadLongPeriodInformation(std::string_view document);

// 南海トラフ地震臨時情報 (VYSE50) and 南海トラフ地震関連解説情報 (VYSE51,
// VYSE52), schema earthquake-nankai. Gives feNankai.
TFeedEvent ReadNankaiInformation(std::string_view document);

// The keyword of 南海トラフ地震臨時情報 (調査中, 巨大地震警戒, 巨大地震注意,
// 調査終了) from the kind's name, its code (111-113, 120, 130, 190) or the
// title's words in brackets; empty when none of them gives one.
std::string NankaiKeyword(std::string_view kindName, std::string_view kindCode,
                          std::string_view title);

} // namespace tobrel
