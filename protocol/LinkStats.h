#pragma once
// The health counters of one open link, as the optional export PREFIX_Stats hands them out:
// a block of 32-bit words in this order (a counter past 2^32 - 1 stays there). A caller that
// knows fewer words passes its own count and gets those; one that knows more finds the rest
// left as it was, so the block can grow at its end. Programs that do not ask never need it:
// it is not one of the seven exports the program binds.
#include <cstdint>

#include "protocol/LibraryExports.h"

enum LinkStatsWord : int {
    lsRequests,
    lsSuccesses,
    lsTimeouts,
    lsFailures,        // every outcome other than success and timeout
    lsBadCrcs,         // frames dropped for a bad CRC
    lsStaleDropped,    // replies of earlier requests (another tag, late)
    lsForeignDropped,  // replies of another address, datagrams of another sender
    lsNoFrames,        // bytes that made no frame
    lsResyncs,         // the serial line looked for the next start byte after noise or a bad frame
    lsReopenings,      // the device was opened again after it went away
    lsRoundTrips,      // successful requests timed
    lsRoundTripMedianUs,  // of the latest 4096 of them
    lsRoundTripP99Us,
    kLinkStatsWords
};

extern "C" {
// Stats: fills words[0 .. min(count, kLinkStatsWords) - 1] for the link `handle`.
typedef uint32_t(RQ_STDCALL* TStatsFn)(uint32_t handle, uint32_t* words, uint32_t count);
}

constexpr const char* kStatsExportSuffix = "_Stats";
