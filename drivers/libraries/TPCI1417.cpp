// The PCI card "PCI-1417": the port map names its device.
#include "drivers/ExportMacros.h"

RQ_LIBRARY_EXPORTS(TPCI1417);

RQ_EXPORT uint32_t RQ_STDCALL TPCI1417_Init(uint32_t* handle) {
    return drivers::LibInitSerial(handle, drivers::PortKind::Pci, 0);
}
RQ_CHECK_EXPORT(TPCI1417_Init, TInitPlainFn);
