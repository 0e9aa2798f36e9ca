#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tobrel {

// The six messages the sibling sends, numbered as private window messages.
constexpr std::uint64_t WM_USER = 0x400;
constexpr std::uint64_t WM_LINK_SHOW = WM_USER + 62;     // 0x43E
constexpr std::uint64_t WM_LINK_DATA = WM_USER + 63;     // 0x43F
constexpr std::uint64_t WM_LINK_CLOSE = WM_USER + 64;    // 0x440
constexpr std::uint64_t WM_LINK_AREACODE = WM_USER + 65; // 0x441
constexpr std::uint64_t WM_LINK_INIT = WM_USER + 67;     // 0x443
constexpr std::uint64_t WM_LINK_POPUP = WM_USER + 68;    // 0x444
// Not the sibling's: Tobrel's own command line after it changed the settings
// file, so that the running program takes the accounts in anew.
constexpr std::uint64_t WM_LINK_RELOAD = WM_USER + 80; // 0x450

// Flag bits in the low 16 bits of the popup message's LPARAM.
constexpr std::uint64_t PopupKeihoBit = 1;
constexpr std::uint64_t PopupMagEnabledBit = 2;
constexpr std::uint64_t PopupShindoEnabledBit = 4;

// File names inside the runtime folder.
constexpr const char* LinkSocketName = "TobrelForSenvik.sock";
constexpr const char* InstanceLockName = "3F8B82CD-8068-44BA-AF5E-7C98EC504203.lock";

// One message on the wire: number, WPARAM, LPARAM, each an unsigned 64-bit
// little-endian integer, 24 bytes in all.
struct TLinkMessage {
    std::uint64_t Msg = 0;
    std::uint64_t WParam = 0;
    std::uint64_t LParam = 0;

    bool operator==(const TLinkMessage&) const = default;
};

constexpr std::size_t LinkMessageSize = 24;

std::array<unsigned char, LinkMessageSize> EncodeLinkMessage(const TLinkMessage& message);
// Empty unless size is exactly LinkMessageSize.
std::optional<TLinkMessage> DecodeLinkMessage(const unsigned char* data, std::size_t size);

} // namespace tobrel
