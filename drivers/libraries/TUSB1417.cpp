// The USB converter "USB-1417": /dev/ttyUSB0 unless the port map names another device.
#include "drivers/ExportMacros.h"

RQ_LIBRARY_EXPORTS(TUSB1417);

RQ_EXPORT uint32_t RQ_STDCALL TUSB1417_Init(uint32_t* handle) {
    return drivers::LibInitSerial(handle, drivers::PortKind::Usb, 0);
}
RQ_CHECK_EXPORT(TUSB1417_Init, TInitPlainFn);
