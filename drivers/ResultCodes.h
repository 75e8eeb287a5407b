#pragma once
// The interface libraries' own result codes (1-99) and their Czech texts. Code 10 is also
// what the program's adapter returns when no entry point is bound.
#include <cstdint>
#include <string>

namespace drivers {

// Inside the libraries a code is a Result; it becomes a plain word only where an export
// returns it or fills it in (LibraryCore.cpp), and a word from a caller becomes a Result
// only in Error.
enum class Result : uint32_t {
    Ok = 0,
    Timeout = 1,               // no reply within the time
    CrcError = 2,              // reply with a bad CRC
    ForeignAddress = 3,        // reply from another module address
    Refused = 4,               // the module refused the command
    MalformedReply = 5,        // reply of the wrong length or start byte
    InvalidHandle = 6,         // no open link with that handle
    InvalidArgument = 7,       // a null pointer or a value out of range
    TooManyLinks = 8,          // no free handle
    NotAvailable = 10,         // operation not available (also the adapter's "not bound")
    PortMissing = 20,          // device file does not exist
    PortPermission = 21,       // no permission to open the device
    PortBusy = 22,             // device in use by another program
    PortOpenFailed = 23,       // device cannot be opened for another reason
    PortSetupFailed = 24,      // the speed or line settings cannot be set
    UnsupportedSpeed = 25,     // speed not offered by the port
    DeviceNotConfigured = 26,  // the port map names no device for this interface
    IoError = 27,              // read or write failed, or the device went away
    PortMapBadLine = 28,       // a line of the port map is no entry, comment or blank
    PortMapUnreadable = 29,    // the port map is no regular file, too large or unreadable
    InvalidIpAddress = 30,     // IP text is not an IPv4 address
    InvalidUdpPort = 31,       // UDP port 0 or above 65535
    SocketError = 32,          // socket cannot be created or connected
    NetworkError = 33,         // sending or receiving failed
    Unreachable = 34,          // the network refused the converter's address or port
};

// The word an export returns or fills in for `code`.
constexpr uint32_t Word(Result code) {
    return static_cast<uint32_t>(code);
}

// The codes as the words the exports hand out, for code on the caller's side of an export
// (the program's adapter, the tests of the library files), which sees nothing but words.
constexpr uint32_t rcOk = Word(Result::Ok);
constexpr uint32_t rcTimeout = Word(Result::Timeout);
constexpr uint32_t rcCrcError = Word(Result::CrcError);
constexpr uint32_t rcForeignAddress = Word(Result::ForeignAddress);
constexpr uint32_t rcRefused = Word(Result::Refused);
constexpr uint32_t rcMalformedReply = Word(Result::MalformedReply);
constexpr uint32_t rcInvalidHandle = Word(Result::InvalidHandle);
constexpr uint32_t rcInvalidArgument = Word(Result::InvalidArgument);
constexpr uint32_t rcTooManyLinks = Word(Result::TooManyLinks);
constexpr uint32_t rcNotAvailable = Word(Result::NotAvailable);
constexpr uint32_t rcPortMissing = Word(Result::PortMissing);
constexpr uint32_t rcPortPermission = Word(Result::PortPermission);
constexpr uint32_t rcPortBusy = Word(Result::PortBusy);
constexpr uint32_t rcPortOpenFailed = Word(Result::PortOpenFailed);
constexpr uint32_t rcPortSetupFailed = Word(Result::PortSetupFailed);
constexpr uint32_t rcUnsupportedSpeed = Word(Result::UnsupportedSpeed);
constexpr uint32_t rcDeviceNotConfigured = Word(Result::DeviceNotConfigured);
constexpr uint32_t rcIoError = Word(Result::IoError);
constexpr uint32_t rcPortMapBadLine = Word(Result::PortMapBadLine);
constexpr uint32_t rcPortMapUnreadable = Word(Result::PortMapUnreadable);
constexpr uint32_t rcInvalidIpAddress = Word(Result::InvalidIpAddress);
constexpr uint32_t rcInvalidUdpPort = Word(Result::InvalidUdpPort);
constexpr uint32_t rcSocketError = Word(Result::SocketError);
constexpr uint32_t rcNetworkError = Word(Result::NetworkError);
constexpr uint32_t rcUnreachable = Word(Result::Unreachable);

// The text of a code; a code without a text of its own gets "neznámý chybový kód".
const char* ResultText(Result code);
// The same for a word as an export hands it out, for code on the caller's side; a word
// without a code of its own gets the text for unknown codes.
inline const char* ResultText(uint32_t word) {
    return ResultText(static_cast<Result>(word));
}

// A text for `code` that names what the last failure was about (the map file and its line,
// the device tried). It takes the place of the code's own text until the next detail or
// ClearResultDetail; Error hands it out, since Error gets only the code.
void SetResultDetail(Result code, const std::string& text);
void ClearResultDetail();
// The detail when the last one is for `code`, else ResultText(code).
std::string CurrentResultText(Result code);

}  // namespace drivers
