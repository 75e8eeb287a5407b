/*
 * Prepares the parameter block for opening a link and, over a link already open, collects the
 * module's identity text. StoredPortOrBase gives the stored number that a caller can pass to
 * LinkParamsFor as word 0.
 */
#include "link/LinkSetup.h"

#include <string_view>

#include "link/ReadRetry.h"
#include "platform/Cp1250.h"
#include "protocol/ParamBlock.h"

namespace rqlink {

LinkParamBlock LinkParamsFor(const TData& data, uint32_t portOrBase) {
    LinkParamBlock params{};
    switch (data.Kind) {
        case ikStandardCom:
        case ikIsaCard:
            params[0] = portOrBase;
            break;
        case ikLanConverter:
            StoreTextAddress(params, data.IpAddress.c_str());
            params[1] = data.UdpPort;
            params[2] = data.UdpTimeout;
            break;
        default:
            break;
    }
    return params;
}

uint32_t StoredPortOrBase(const TData& data) {
    // Every kind but the ISA card gets the COM port number; LinkParamsFor ignores it for kinds
    // without a port.
    return data.Kind == ikIsaCard ? data.IsaBaseAddress : data.ComPortNumber;
}

ModuleIdentity ReadModuleIdentity(uint8_t kind, uint32_t handle, uint8_t address,
                                  const std::function<void(uint8_t result)>& afterEach,
                                  ReadRetry* retry) {
    ModuleIdentity identity;
    uint8_t b0 = 0;
    for (int channel = 0; channel < ModuleIdentity::kParts; ++channel) {
        uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0, result = 0;
        ReplyBuffer reply{};
        ModuleRequestRetried(retry, kind, handle, address, ReadIdentity,
                             static_cast<uint8_t>(channel), b0, b1, b2, b3, b4, result, reply);
        // Runs before the check below, so the caller hears the failing Result too.
        if (afterEach) afterEach(result);
        if (result != kResultOk) {
            // Parts read before the failure stay filled, the rest stay empty.
            identity.Result = result;
            return identity;
        }
        // No terminating zero, so the view below takes its length from sizeof.
        const char bytes[] = {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                              static_cast<char>(b4)};
        identity.Parts[static_cast<size_t>(channel)] =
            platform::Cp1250ToUtf8(std::string_view(bytes, sizeof bytes));
    }
    return identity;
}

}  // namespace rqlink
