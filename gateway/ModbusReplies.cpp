#include "gateway/ModbusReplies.h"

#include <algorithm>

#include "gateway/ModbusFrames.h"

namespace ctl {

namespace {

// The header of a reply of `pduLength` bytes to `query`, with the function code.
void AppendHeader(std::vector<uint8_t>& out, const uint8_t* query, std::size_t pduLength,
                  uint8_t function) {
    const std::size_t length = pduLength + 1;  // the unit and the PDU
    out.insert(out.end(), {query[0], query[1], 0, 0, static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length & 0xFF), query[kMbapHeader - 1], function});
}

constexpr uint8_t kBasicObjects = 3;
constexpr uint8_t kRegularObjects = 7;
// Regular identification, stream and individual access.
constexpr uint8_t kConformityRegular = 0x82;
constexpr uint8_t kIndividualAccess = 0x04;

}  // namespace

void AppendBitsReply(std::vector<uint8_t>& out, const uint8_t* query, const uint8_t* bits,
                     uint16_t count) {
    const std::size_t bytes = (count + 7u) / 8u;
    AppendHeader(out, query, 2 + bytes, query[kMbapHeader]);
    out.push_back(static_cast<uint8_t>(bytes));
    const std::size_t at = out.size();
    out.resize(at + bytes, 0);
    for (uint16_t n = 0; n < count; ++n)
        if (bits[n] != 0) out[at + n / 8] |= static_cast<uint8_t>(1u << (n % 8));
}

void AppendRegistersReply(std::vector<uint8_t>& out, const uint8_t* query,
                          const uint16_t* registers, uint16_t count) {
    AppendHeader(out, query, 2 + 2u * count, query[kMbapHeader]);
    out.push_back(static_cast<uint8_t>(2 * count));
    for (uint16_t n = 0; n < count; ++n) {
        out.push_back(static_cast<uint8_t>(registers[n] >> 8));
        out.push_back(static_cast<uint8_t>(registers[n] & 0xFF));
    }
}

void AppendEchoReply(std::vector<uint8_t>& out, const uint8_t* query) {
    const uint8_t* pdu = query + kMbapHeader;
    AppendHeader(out, query, 5, pdu[0]);
    out.insert(out.end(), pdu + 1, pdu + 5);
}

void AppendExceptionReply(std::vector<uint8_t>& out, const uint8_t* query, uint8_t exception) {
    AppendHeader(out, query, 2, static_cast<uint8_t>(0x80 | (query[kMbapHeader] & 0x7F)));
    out.push_back(exception);
}

uint8_t AppendDeviceIdentification(std::vector<uint8_t>& out, const uint8_t* query,
                                   const DeviceObjects& objects) {
    const uint8_t* pdu = query + kMbapHeader;
    const uint8_t code = pdu[2];
    uint8_t first = pdu[3];
    uint8_t last = 0;  // one past the last object sent
    if (code == kIndividualAccess) {
        if (first >= kRegularObjects) return 0x02;
        last = static_cast<uint8_t>(first + 1);
    } else {
        // Basic gives objects 0-2; regular and extended (we have no extended objects) 0-6. A
        // stream begun at an object the category does not hold starts again at 0.
        last = code == 0x01 ? kBasicObjects : kRegularObjects;
        if (first >= last) first = 0;
    }
    std::vector<uint8_t> body = {
        pdu[0], pdu[1], code, kConformityRegular, 0x00, 0x00, static_cast<uint8_t>(last - first)};
    for (uint8_t id = first; id < last; ++id) {
        // Objects are short; one never takes more than a reply can carry.
        const std::string& text = objects[id];
        const std::size_t length = std::min<std::size_t>(text.size(), 32);
        body.push_back(id);
        body.push_back(static_cast<uint8_t>(length));
        body.insert(body.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    }
    AppendHeader(out, query, body.size(), pdu[0]);
    out.insert(out.end(), body.begin() + 1, body.end());
    return 0;
}

}  // namespace ctl
