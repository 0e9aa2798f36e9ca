#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "test_service.h"

namespace tobrel::test {

// A fresh id of letters and digits.
inline std::string FreshId(std::size_t length = 16) {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 35);
    std::string id;
    for (std::size_t i = 0; i < length; ++i)
        id += alphabet[pick(generator)];
    return id;
}

// The request's JSON object body, when it is sent as application/json.
inline std::optional<nlohmann::json> JsonObjectBody(const TReceivedRequest& request) {
    if (!request.Header("Content-Type").starts_with("application/json"))
        return std::nullopt;
    nlohmann::json body = nlohmann::json::parse(request.Body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// The token of an "Authorization: Bearer" header; empty without one.
inline std::string BearerToken(const TReceivedRequest& request) {
    const std::string header = request.Header("Authorization");
    return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

inline const TReceivedPart* FindPart(const TReceivedRequest& request, const std::string& name) {
    for (const auto& part : request.Parts)
        if (part.Name == name)
            return &part;
    return nullptr;
}

// Characters (Unicode code points) of a UTF-8 text, as the services count a
// description's length.
inline std::size_t CodePoints(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

inline TRouteAnswer JsonAnswer(int status, const nlohmann::json& body) {
    return {status, "application/json; charset=utf-8", body.dump()};
}

// Now, or seconds from now, as an ISO 8601 time in UTC with milliseconds.
inline std::string IsoTimeNow(int seconds = 0) {
    const auto now = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t whole = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

// Unix seconds from now, as a header value.
inline std::string UnixSecondsFromNow(int seconds) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() +
                          seconds);
}

} // namespace tobrel::test
