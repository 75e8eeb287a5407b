#include "service/ResultTexts.h"

#include <cstring>

#include "link/Dekl.h"
#include "link/ProbeWait.h"
#include "link/Txxx417.h"
#include "protocol/UnknownCode.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

struct English {
    uint32_t Code;  // as the library's export hands it out
    const char* Text;
};

// One line per code the libraries give a text for (1-99 are theirs); the Czech catalogue
// translates each into the library's own text.
constexpr English kEnglish[] = {
    {0, Marked("no error")},
    {1, Marked("the module did not answer within the time set")},
    {2, Marked("checksum (CRC) error in the module's answer")},
    {3, Marked("the answer came from a module with another address")},
    {4, Marked("the module refused the command")},
    {5, Marked("the module's answer is malformed")},
    {6, Marked("invalid link handle")},
    {7, Marked("invalid argument of a library call")},
    {8, Marked("too many open links")},
    {10, Marked("operation not available")},
    {20, Marked("the port was not found (no such device)")},
    {21, Marked("no access to the port (the user must belong to the group dialout)")},
    {22, Marked("the port is used by another program")},
    {23, Marked("the port cannot be opened")},
    {24, Marked("the port's parameters cannot be set")},
    {25, Marked("the port does not offer the speed chosen")},
    {26, Marked("the port map (ports.map) names no device for this interface")},
    {27, Marked("error reading or writing the port")},
    {28, Marked("a faulty line in the port map (ports.map)")},
    {29, Marked("the port map (ports.map) cannot be read")},
    {30, Marked("invalid IP address")},
    {31, Marked("invalid UDP port")},
    {32, Marked("the network link cannot be made")},
    {33, Marked("network communication error")},
    {34, Marked("the LAN converter cannot be reached (nothing receives at its address and port, "
                "or no route leads to it)")},
};

// Through a LAN converter a silent module and a silent converter look the same.
const char* const kLanSilent = Marked(
    "the module did not answer within the time set (or the LAN converter did not: on the "
    "network the two cannot be told apart)");
const char* const kLanUnreachable = Marked(
    "the LAN converter at %s cannot be reached (nothing receives UDP there, or no route leads "
    "to it)");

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
    const char* text = EnglishResultText(code);
    return text != nullptr ? text : std::string();
}

// Whether the session's messages come from the Czech catalogue: then the library's Czech text
// is the session's language.
bool SessionIsCzech() {
    const char* probe = kEnglish[1].Text;
    return std::strcmp(Tr(probe), probe) != 0;
}

}  // namespace

const char* EnglishResultText(uint32_t code) {
    for (const English& entry : kEnglish)
        if (entry.Code == code) return entry.Text;
    return nullptr;
}

std::string SessionResultText(const TData& link, uint32_t code) {
    const std::string library = rqlink::LinkResultText(link.Kind, code);
    if (library.empty() || SessionIsCzech()) return library;
    // The LAN library's own texts say more than the code's: the converter may be the silent
    // one, and which address cannot be reached.
    if (link.Kind == ikLanConverter && code == 1) return kLanSilent;
    if (link.Kind == ikLanConverter && code == rqlink::kResultUnreachable)
        return Format(kLanUnreachable, {link.IpAddress + ":" + std::to_string(link.UdpPort)});
    // A text the library gives beyond its own table (a library of another make) is shown as
    // it is: there is no other.
    const std::string english = EnglishText(code, library);
    return english.empty() ? library : english;
}

}  // namespace ctl
