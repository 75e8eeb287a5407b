/*
 * Wraps one link of the adapter so that a test can open it, question the module and close it. The
 * constructors fill the parameter block, Open hands it to LinkOpen and then configures the handle,
 * and Ask sends single requests, which Identity chains. A handle of zero means there is nothing to
 * close. For a serial kind, a SerialPortMap has to be alive when the link is opened.
 */
#include "tests/e2e/drivers/AdapterLink.h"

#include <stdlib.h>

#include <cstring>
#include <ostream>

#include "drivers/PortMap.h"
#include "protocol/ParamBlock.h"

std::ostream& operator<<(std::ostream& out, const ModuleAnswer& answer) {
    out << "result " << int(answer.Result) << ", B0-B4";
    // Without the cast a uint8_t would be printed as a character.
    for (uint8_t b : answer.B) out << " " << int(b);
    return out;
}

SerialPortMap::SerialPortMap(const std::string& device) {
    directory_.Write(drivers::kPortMapFileName,
                     "# every serial kind on the virtual module's terminal\n"
                     "COM" +
                         std::to_string(kMappedComPort) + "=" + device + "\n" +
                         "ISA 300=" + device + "\nPCI=" + device + "\nUSB=" + device + "\n");
    // The file is written before the variable names it, and any earlier value of the variable is
    // replaced.
    setenv(drivers::kPortMapVariable, directory_.File(drivers::kPortMapFileName).c_str(), 1);
}

SerialPortMap::~SerialPortMap() {
    // This runs before directory_ is destroyed, so the variable does not outlive the file it
    // names.
    unsetenv(drivers::kPortMapVariable);
}

AdapterLink::AdapterLink(uint8_t kind) : kind_(kind) {
    if (kind == ikStandardCom) params_[0] = kMappedComPort;
    if (kind == ikIsaCard) params_[0] = kMappedIsaBase;
}

AdapterLink::AdapterLink(const std::string& ip, uint16_t port, uint32_t udpTimeoutMs)
    : kind_(ikLanConverter) {
    // ip_ starts zeroed and its last byte is never written, so the text stays terminated; longer
    // text is cut to 63 characters. The block refers to ip_ itself, which must stay in place until
    // the link is opened.
    std::strncpy(ip_.data(), ip.c_str(), ip_.size() - 1);
    StoreTextAddress(params_, ip_.data());
    params_[1] = port;
    params_[2] = udpTimeoutMs;
}

AdapterLink::~AdapterLink() {
    Close();
}

uint32_t AdapterLink::Open(uint32_t speed, uint32_t timeMs) {
    const uint32_t opened = LinkOpen(kind_, &handle_, params_);
    if (opened != 0) return opened;
    // When this fails the handle is kept, so Close or the destructor still releases the link.
    return LinkSetConfig(kind_, handle_, speed, timeMs, 2);
}

uint32_t AdapterLink::Close() {
    if (handle_ == 0) return 0;
    return LinkClose(kind_, &handle_);
}

ModuleAnswer AdapterLink::Ask(uint8_t command, uint8_t channel, std::array<uint8_t, 5> b,
                              uint8_t address) const {
    ModuleAnswer answer;
    answer.B = b;
    // This value stays if ModuleRequest sets no result, where the default 0 would look like
    // success.
    answer.Result = 0xEE;
    ReplyBuffer reply{};
    ModuleRequest(kind_, handle_, address, command, channel, answer.B[0], answer.B[1], answer.B[2],
                  answer.B[3], answer.B[4], answer.Result, reply);
    return answer;
}

std::string AdapterLink::Identity(uint8_t& result) const {
    std::string text;
    result = 0;
    for (uint8_t part = 0; part < 3 && result == 0; ++part) {
        const ModuleAnswer answer = Ask(ReadIdentity, part);
        result = answer.Result;
        // B0 is left out, so three parts of four bytes give 12 characters. A failed part's bytes
        // are appended too before the loop stops, so check result before using the text.
        for (int i = 1; i <= 4; ++i) text.push_back(static_cast<char>(answer.B[i]));
    }
    return text;
}
