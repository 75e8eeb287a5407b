// The standard COM port: COMn is /dev/ttyS(n-1) unless the port map names another device.
#include "drivers/ExportMacros.h"

RQ_LIBRARY_EXPORTS(TCOM417);

RQ_EXPORT uint32_t RQ_STDCALL TCOM417_Init(uint32_t* handle, uint32_t comPort) {
    return drivers::LibInitSerial(handle, drivers::PortKind::Com, comPort);
}
RQ_CHECK_EXPORT(TCOM417_Init, TInitValueFn);
