#pragma once
// The serial link to the maker's USB LED cube: finding its port among the
// "Ports" devices, opening it, and one command transfer. Every command opens
// the port, transfers and closes it again.
#include <cstddef>
#include <cstdint>

#include <windows.h>

namespace Core::LedCubeSerial {

// The maker's own USB vendor id and the cube's product id under it, accepted
// beside the generic "VID_16C0" with "PID_0483" the cube also ships with (the
// same pair the recording host accepts).
constexpr const char16_t* kMakerVendorId = u"VID_1002";
constexpr const char16_t* kCubeProductId = u"PID_4C43";

// Results of a transfer besides the cube's own status bytes.
constexpr int kOk = 0;
constexpr int kWriteFailed = 1;
constexpr int kBadAnswer = 2;

// The cube's port opened for reading and writing, with nothing pending and
// 1,000 ms time-outs; INVALID_HANDLE_VALUE when no cube port is found, it
// does not open or a time-out cannot be set.
HANDLE Open();

// Writes the command byte and the payload, then reads exactly `replyLength`
// bytes, and closes the port. 0 on success; 1 when the command or payload
// could not be written completely; the cube's status when a longer answer was
// due and exactly one byte below 16 (as a signed byte) other than 0 came
// back; else 2.
int Transact(HANDLE port, uint8_t command, const uint8_t* payload, size_t payloadLength, uint8_t* reply,
             size_t replyLength);

} // namespace Core::LedCubeSerial
