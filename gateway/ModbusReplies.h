#pragma once
// The normal replies of the requests the gateway carries out, built by us into a connection's
// output bytes (never sent from here, so that no client's slow reading holds the loop): the
// header repeats the request's transaction and unit, the length is the reply's own.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

// FC01/FC02: `count` bits (one byte each, 0 or 1) packed low bit first.
void AppendBitsReply(std::vector<uint8_t>& out, const uint8_t* query, const uint8_t* bits,
                     uint16_t count);
// FC03/FC04: `count` registers, high byte first.
void AppendRegistersReply(std::vector<uint8_t>& out, const uint8_t* query,
                          const uint16_t* registers, uint16_t count);
// FC05, FC06, FC0F, FC10: the request's first four data bytes repeated.
void AppendEchoReply(std::vector<uint8_t>& out, const uint8_t* query);
// Any function: 0x80 | (code & 0x7F) and the exception.
void AppendExceptionReply(std::vector<uint8_t>& out, const uint8_t* query, uint8_t exception);

// Read Device Identification's objects 0-6 (basic: vendor, product code, revision; regular:
// vendor URL, product name, model name, user application name).
using DeviceObjects = std::array<std::string, 7>;
// FC43/14 (the checks of RequestException passed): the objects the request's code asks for.
// Returns the exception instead of a reply when there is one (an individual object we do not
// have), having appended nothing.
uint8_t AppendDeviceIdentification(std::vector<uint8_t>& out, const uint8_t* query,
                                   const DeviceObjects& objects);

}  // namespace ctl
