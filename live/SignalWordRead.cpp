/*
 * Makes one request and shows its outcome, touching the grid only when Result is 0.
 */
#include "live/SignalWordRead.h"

#include "link/Txxx417.h"
#include "live/LinkStatus.h"
#include "live/SignalGrid.h"

void ReadSignalWord(const TData* data, uint8_t moduleAddress, uint8_t command, uint8_t channel,
                    SignalGrid* grid, QStatusBar* bar) {
    if (!LinkUsableOrReport(data, bar)) return;
    uint8_t B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0, Result = 0;
    ReplyBuffer reply{};
    ModuleRequest(data->Kind, data->LinkHandle, moduleAddress, command, channel, B0, B1, B2, B3, B4,
                  Result, reply);
    const QString status = ResultStatusText(data->Kind, Result);
    if (Result == 0) grid->ShowBytes(B1, B2, B3, B4);
    // Written after success as well, so a good read replaces the error text of an earlier one.
    ShowStatus(bar, status);
}
