// The LAN converter "RQ-1417" over UDP.
#include "drivers/ExportMacros.h"

RQ_LIBRARY_EXPORTS(TRQ1417);

RQ_EXPORT uint32_t RQ_STDCALL TRQ1417_Init(uint32_t* handle, const uint32_t* params) {
    return drivers::LibInitUdp(handle, params);
}
RQ_CHECK_EXPORT(TRQ1417_Init, TInitParamsFn);
