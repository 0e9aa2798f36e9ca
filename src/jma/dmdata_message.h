#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jma/feed_report.h"

namespace tobrel {

// One text message of the DM-D.S.S WebSocket (API v2): a ping gets its pong,
// a data message of JSON is decoded by its compression (gzip or none) and
// encoding (base64 or utf-8) into a report (early warnings: VXSE43, VXSE44,
// VXSE45), earthquake information (VXSE51, VXSE52, VXSE53), a tsunami
// telegram (VTSE41), tsunami observations (VTSE51, VTSE52), long-period
// ground motion (VXSE62) or the Nankai Trough information (VYSE50, VYSE51,
// VYSE52); an error message is reported with its close flag. A data
// message whose "id" is missing or is not the SHA-384 of its body (after the
// encoding is undone, before it is inflated) is refused as a failure and
// read no further. Never throws.
TFeedEvent ReadDmdataMessage(std::string_view text);

// What DM-D.S.S says of one telegram besides its body: a data message's
// fields, or an item of its telegram list.
struct TDmdataHead {
    std::string Id;             // the data id, SHA-384 in lowercase hex
    std::string Classification; // "telegram.earthquake", "eew.forecast", ...
    std::string Type;           // head.type: "VXSE53", ...
    std::string Format;         // "json", "xml", ...
    // When the telegram was passed on or received (UTC, milliseconds since 1970).
    std::optional<long long> TimeMs;
};

// One telegram's body read as a data message's is once its id has been
// checked: the JSON document, or a gzip stream of it (as a body fetched from
// the telegram list's url may come). Types the feed does not read and
// formats other than json are ignored; the event carries head.Id as its
// DataId and head.TimeMs. Never throws.
TFeedEvent ReadDmdataTelegram(const TDmdataHead& head, std::string_view body);

// Whether the feed reads telegrams of this type (head.type).
bool IsReadDmdataType(std::string_view type);

// The eew-information v1.0.0 document itself (a data message's body).
TFeedEvent ReadEewInformation(std::string_view document);

} // namespace tobrel
