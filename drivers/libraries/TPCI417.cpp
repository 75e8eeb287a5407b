// The ISA card "PCI-417": the port map names the device of its base address.
#include "drivers/ExportMacros.h"

RQ_LIBRARY_EXPORTS(TPCI417);

RQ_EXPORT uint32_t RQ_STDCALL TPCI417_Init(uint32_t* handle, uint32_t baseAddress) {
    return drivers::LibInitSerial(handle, drivers::PortKind::Isa, baseAddress);
}
RQ_CHECK_EXPORT(TPCI417_Init, TInitValueFn);
