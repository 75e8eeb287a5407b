#include "service/ResultTexts.h"

#include <cstring>

#include "drivers/ResultCodes.h"
#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "protocol/UnknownCode.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

using drivers::Result;

struct English {
    Result Code;
    const char* Text;
};

// One line per code the libraries give a text for (drivers/ResultCodes.cpp); the Czech
// catalogue translates each into the library's own text.
constexpr English kEnglish[] = {
    {Result::Ok, Marked("no error")},
    {Result::Timeout, Marked("the module did not answer within the time set")},
    {Result::CrcError, Marked("checksum (CRC) error in the module's answer")},
    {Result::ForeignAddress, Marked("the answer came from a module with another address")},
    {Result::Refused, Marked("the module refused the command")},
    {Result::MalformedReply, Marked("the module's answer is malformed")},
    {Result::InvalidHandle, Marked("invalid link handle")},
    {Result::InvalidArgument, Marked("invalid argument of a library call")},
    {Result::TooManyLinks, Marked("too many open links")},
    {Result::NotAvailable, Marked("operation not available")},
    {Result::PortMissing, Marked("the port was not found (no such device)")},
    {Result::PortPermission,
     Marked("no access to the port (the user must belong to the group dialout)")},
    {Result::PortBusy, Marked("the port is used by another program")},
    {Result::PortOpenFailed, Marked("the port cannot be opened")},
    {Result::PortSetupFailed, Marked("the port's parameters cannot be set")},
    {Result::UnsupportedSpeed, Marked("the port does not offer the speed chosen")},
    {Result::DeviceNotConfigured,
     Marked("the port map (ports.map) names no device for this interface")},
    {Result::IoError, Marked("error reading or writing the port")},
    {Result::PortMapBadLine, Marked("a faulty line in the port map (ports.map)")},
    {Result::PortMapUnreadable, Marked("the port map (ports.map) cannot be read")},
    {Result::InvalidIpAddress, Marked("invalid IP address")},
    {Result::InvalidUdpPort, Marked("invalid UDP port")},
    {Result::SocketError, Marked("the network link cannot be made")},
    {Result::NetworkError, Marked("network communication error")},
};

const char* const kUnknownCode = Marked("unknown error code");
const char* const kLoadFailed = Marked("error initialising the library %s");
const char* const kFaultyLibrary = Marked("faulty library %s");

// The English text of `code` as the link would give it; empty when there is none.
std::string EnglishText(uint32_t code, const std::string& library) {
    if (library == kUnknownCodeText) return kUnknownCode;
    if (code >= kResultLoadFailed && code < kResultLoadFailed + kInterfaceKindCount)
        return Format(kLoadFailed, {kInterfaceLibraryFiles[code - kResultLoadFailed]});
    if (code >= kResultFaultyLibrary && code < kResultFaultyLibrary + kInterfaceKindCount)
        return Format(kFaultyLibrary, {kInterfaceLibraryFiles[code - kResultFaultyLibrary]});
    for (const English& entry : kEnglish)
        if (drivers::Word(entry.Code) == code) return entry.Text;
    return std::string();
}

// Whether the session's messages come from the Czech catalogue: then the library's Czech text
// is the session's language.
bool SessionIsCzech() {
    const char* probe = kEnglish[1].Text;
    return std::strcmp(Tr(probe), probe) != 0;
}

}  // namespace

std::string SessionResultText(uint8_t kind, uint32_t code) {
    const std::string library = rqlink::LinkResultText(kind, code);
    if (library.empty() || SessionIsCzech()) return library;
    // A text the library gives beyond its own table (a library of another make) is shown as
    // it is: there is no other.
    const std::string english = EnglishText(code, library);
    return english.empty() ? library : english;
}

}  // namespace ctl
