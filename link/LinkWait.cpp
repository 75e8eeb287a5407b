#include "link/LinkWait.h"

#include <string>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "platform/DynamicLibrary.h"
#include "protocol/WaitExport.h"

namespace rqlink {

bool LinkSetWait(uint8_t kind, uint32_t handle, std::chrono::microseconds wait) {
    if (kind >= kInterfaceKindCount || wait.count() <= 0 || wait.count() > UINT32_MAX) return false;
    // Loading the file again gives the library the adapter holds, with its open links.
    platform::DynamicLibrary library;
    if (!library.Load(kInterfaceLibraryFiles[kind])) return false;
    const auto setWait = reinterpret_cast<TSetWaitFn>(
        library.Symbol(std::string(kInterfaceExportPrefixes[kind]) + kSetWaitExportSuffix));
    return setWait != nullptr && setWait(handle, static_cast<uint32_t>(wait.count())) == kResultOk;
}

}  // namespace rqlink
