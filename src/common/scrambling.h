#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tobrel {

// Reversible scrambling of short secrets: byte-wise XOR with a 16-bit running
// key, then Base64 (RFC 4648, "=" padding, no line breaks). Not cryptography;
// the stored values depend on it exactly. Any length is handled.
constexpr unsigned short ScrambleStartKey = 0x44F2;

std::string Encrypt(const std::string& s);
std::string Decrypt(const std::string& s);
std::string Encode(const std::string& bytes);
std::string Decode(const std::string& text);

// Block routines: the caller sizes the destination as Encode and Decode do.
std::size_t EncodeBlock(const unsigned char* source, char* destination, std::size_t sourceLength);
std::size_t DecodeBlock(const char* source, unsigned char* destination, std::size_t sourceLength);

// A failure inside the routines is shown to the user through this handler (the
// GUI supplies a message box); the routine returns what it has produced so far.
using TScrambleFailureHandler = std::function<void(const std::string& message)>;
void SetScrambleFailureHandler(TScrambleFailureHandler handler);

} // namespace tobrel
