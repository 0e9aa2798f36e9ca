#include "link/link_protocol.h"

namespace tobrel {

namespace {

void PutLE64(unsigned char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLE64(const unsigned char* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

} // namespace

std::array<unsigned char, LinkMessageSize> EncodeLinkMessage(const TLinkMessage& message) {
    std::array<unsigned char, LinkMessageSize> bytes{};
    PutLE64(bytes.data(), message.Msg);
    PutLE64(bytes.data() + 8, message.WParam);
    PutLE64(bytes.data() + 16, message.LParam);
    return bytes;
}

std::optional<TLinkMessage> DecodeLinkMessage(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size != LinkMessageSize)
        return std::nullopt;
    return TLinkMessage{GetLE64(data), GetLE64(data + 8), GetLE64(data + 16)};
}

} // namespace tobrel
