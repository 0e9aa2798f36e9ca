#pragma once

#include <cstddef>
#include <string>

namespace tobrel {

// What the requests of X are made of: paths, content types, and the helpers
// the authorisation steps and the v1.1 and v2 requests share.
namespace xwire {

inline constexpr char FormContentType[] = "application/x-www-form-urlencoded";
inline constexpr char StatusPartType[] = "text/plain; charset=\"utf-8\"";
inline constexpr char MediaPartType[] = "application/octet-stream";
inline constexpr char JsonContentType[] = "application/json";
inline constexpr char PictureType[] = "image/png";
// From this many UTF-16 code units on, a v1.1 text goes out as multipart.
inline constexpr std::size_t BigTweetLength = 140;

inline constexpr char PathConfiguration[] = "/1.1/help/configuration.json";
inline constexpr char PathRequestToken[] = "/oauth/request_token";
inline constexpr char PathAuthorize[] = "/oauth/authorize?oauth_token=";
inline constexpr char PathAccessToken[] = "/oauth/access_token";
inline constexpr char PathUpdate[] = "/1.1/statuses/update.json";
inline constexpr char PathUpdateWithMedia[] = "/1.1/statuses/update_with_media.json";
inline constexpr char PathHomeTimeline[] = "/1.1/statuses/home_timeline.json";
inline constexpr char PathTweetsV2[] = "/2/tweets";
inline constexpr char PathMediaUploadV2[] = "/2/media/upload";
inline constexpr char PathMediaMetadataV2[] = "/2/media/metadata";
// The most characters a picture's description (alt text) may have on X.
inline constexpr std::size_t AltTextLength = 1000;
inline constexpr char PathUsersMeV2[] = "/2/users/me";

inline constexpr char BusyMessage[] = "Another request is still in progress";

// The host as it enters the signed URL: ":443" is left out.
std::string SigningHost(const std::string& host);
// The whole file; throws with the reason when it cannot be read.
std::string ReadWholeFile(const std::string& fileName);
// The local time of a Unix time, "yyyy/mm/dd hh:nn:ss".
std::string LocalTimeText(long long unixSeconds);

} // namespace xwire

} // namespace tobrel
