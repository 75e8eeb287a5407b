#pragma once
// The interface libraries' own result codes (1-99) and their Czech texts. Code 10 is also
// what the program's adapter returns when no entry point is bound.
#include <cstdint>
#include <string>

namespace drivers {

enum ResultCode : uint32_t {
    rcOk = 0,
    rcTimeout = 1,               // no reply within the time
    rcCrcError = 2,              // reply with a bad CRC
    rcForeignAddress = 3,        // reply from another module address
    rcRefused = 4,               // the module refused the command
    rcMalformedReply = 5,        // reply of the wrong length or start byte
    rcInvalidHandle = 6,         // no open link with that handle
    rcInvalidArgument = 7,       // a null pointer or a value out of range
    rcTooManyLinks = 8,          // no free handle
    rcNotAvailable = 10,         // operation not available (also the adapter's "not bound")
    rcPortMissing = 20,          // device file does not exist
    rcPortPermission = 21,       // no permission to open the device
    rcPortBusy = 22,             // device in use by another program
    rcPortOpenFailed = 23,       // device cannot be opened for another reason
    rcPortSetupFailed = 24,      // the speed or line settings cannot be set
    rcUnsupportedSpeed = 25,     // speed not offered by the port
    rcDeviceNotConfigured = 26,  // the port map names no device for this interface
    rcIoError = 27,              // read or write failed, or the device went away
    rcPortMapBadLine = 28,       // a line of the port map is no entry, comment or blank
    rcPortMapUnreadable = 29,    // the port map is no regular file, too large or unreadable
    rcInvalidIpAddress = 30,     // IP text is not an IPv4 address
    rcInvalidUdpPort = 31,       // UDP port 0 or above 65535
    rcSocketError = 32,          // socket cannot be created or connected
    rcNetworkError = 33,         // sending or receiving failed
};

// The text of a code; a code without a text of its own gets "neznámý chybový kód".
const char* ResultText(uint32_t code);

// A text for `code` that names what the last failure was about (the map file and its line,
// the device tried). It takes the place of the code's own text until the next detail or
// ClearResultDetail; Error hands it out, since Error gets only the code.
void SetResultDetail(uint32_t code, const std::string& text);
void ClearResultDetail();
// The detail when the last one is for `code`, else ResultText(code).
std::string CurrentResultText(uint32_t code);

}  // namespace drivers
