#pragma once

#include <string_view>

#include "jma/feed_report.h"

namespace tobrel {

// One text message of the DM-D.S.S WebSocket (API v2): a ping gets its pong,
// a data message of JSON is decoded by its compression (gzip or none) and
// encoding (base64 or utf-8) into a report (early warnings: VXSE43, VXSE44,
// VXSE45), earthquake information (VXSE51, VXSE52, VXSE53), a tsunami
// telegram (VTSE41), tsunami observations (VTSE51, VTSE52), long-period
// ground motion (VXSE62) or the Nankai Trough information (VYSE50, VYSE51,
// VYSE52); an error message is reported with its close flag. Never throws.
TFeedEvent ReadDmdataMessage(std::string_view text);

// The eew-information v1.0.0 document itself (a data message's body).
TFeedEvent ReadEewInformation(std::string_view document);

} // namespace tobrel
