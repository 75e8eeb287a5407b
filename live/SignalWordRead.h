#pragma once
// One tick of a window that shows a 32-bit signal word (digital inputs, status register):
// one request with B0-B4 = 0, the 32 bits into the grid, the result text into the bar.
#include <cstdint>

class QStatusBar;
class SignalGrid;
struct TData;

// Nothing happens without `data`; without a usable link only the not-initialised text is
// shown. A failed request shows its text and leaves the grid as it was.
void ReadSignalWord(const TData* data, uint8_t moduleAddress, uint8_t command, uint8_t channel,
                    SignalGrid* grid, QStatusBar* bar);
