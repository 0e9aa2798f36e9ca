#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "jma/body_decoding.h"

namespace tobrel::test {

// The lines of a shipped replay file.
inline std::vector<std::string> SampleLines(const std::string& name) {
    std::ifstream in(std::string(TOBREL_FEED_SAMPLES) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

#ifdef TOBREL_FEED_FIXTURES
// One of JMA's documents among the test fixtures, whole; a file missing or
// empty throws, which fails the test that asked for it.
inline std::string FixtureText(const std::string& name) {
    std::ifstream in(std::string(TOBREL_FEED_FIXTURES) + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty())
        throw std::runtime_error("no fixture " + name);
    return text;
}
#endif

inline std::string Gzip(const std::string& bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A DM-D.S.S data message whose body is sent: the bytes as they go out
// before their encoding, with the id DM-D.S.S gives them (their SHA-384).
inline std::string DmdataSent(const std::string& sent, const std::string& compression,
                              const std::string& encoding, const std::string& type) {
    nlohmann::json message{
        {"type", "data"},
        {"version", "2.0"},
        {"id", DataId(sent)},
        {"head", {{"type", type}, {"time", "2024-01-01T07:10:22.000Z"}}},
        {"passing",
         nlohmann::json::array({{{"name", "ws"}, {"time", "2024-01-01T07:10:22.300Z"}}})},
        {"format", "json"},
        {"compression", compression.empty() ? nlohmann::json() : nlohmann::json(compression)},
        {"encoding", encoding},
        {"body", encoding == "base64" ? EncodeBase64(sent) : sent}};
    return message.dump();
}

// A DM-D.S.S data message carrying document with the given compression and encoding.
inline std::string DmdataData(const std::string& document, const std::string& compression = "gzip",
                              const std::string& encoding = "base64",
                              const std::string& type = "VXSE45") {
    return DmdataSent(compression == "gzip" ? Gzip(document) : document, compression, encoding,
                      type);
}

} // namespace tobrel::test
