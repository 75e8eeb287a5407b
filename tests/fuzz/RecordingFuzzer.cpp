// Arbitrary texts as a recording of the trend (a CSV file anyone may hand the studio): never a
// crash; a refusal always says why and keeps nothing; an accepted one holds times that never
// go back, and its module's line, written again, reads back as itself.
#include <cstdint>
#include <string>

#include "studio/RecordingFile.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    studio::Recording recording;
    studio::RecordingError error;
    if (!studio::ParseRecording(text, recording, error)) {
        Check(!error.Why.empty());
        Check(recording.Store.Empty());
        return 0;
    }
    const studio::SampleStore& store = recording.Store;
    for (std::size_t i = 1; i < store.Size(); ++i) Check(store.Time(i) >= store.Time(i - 1));
    // A ';' of a value is written as ',': the line written reads back as itself.
    const std::string line = studio::RecordingModuleLine(recording.Module);
    studio::RecordingModule again;
    Check(studio::ParseRecordingModuleLine(line, again));
    Check(studio::RecordingModuleLine(again) == line);
    return 0;
}
