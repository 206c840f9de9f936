#pragma once
// What both ends of the control channel compute from a stream key: the proof
// that the client holds the key's secret is the HMAC-SHA512 of the server's
// challenge under that secret, sent as lower-case hex, so the secret itself
// never goes over the wire. The challenge travels as hex too.
//
//   std::vector<uint8_t> challenge;
//   if (!ftl::FromHexText(answer.substr(4), &challenge)) ...;
//   const std::string proof = ftl::KeyProof(secret, challenge.data(), challenge.size());
//   if (proof.empty()) ...; // the digest could not be made
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ftl {

// Lower-case hex of the bytes.
std::string HexText(const uint8_t* bytes, size_t length);

// The bytes of an even-length hex text of either case; false (and `bytes`
// unspecified) for an empty, odd-length or non-hex text.
bool FromHexText(const std::string& text, std::vector<uint8_t>* bytes);

// The hex of HMAC-SHA512(secret, challenge); empty when it cannot be made.
std::string KeyProof(const std::string& secret, const uint8_t* challenge, size_t length);

} // namespace ftl
