#pragma once
// The folder of verification records: one JSON file a record, $XDG_DATA_HOME/rq270/
// verifications/ by default or a folder the user names (a plant's shared folder). A record
// is never overwritten: a name taken gets the next free one. The history of a module or a
// tag, and the drift of each test point's error across its records, are read from there.
#include <string>
#include <vector>

#include "service/Verification.h"

namespace ctl {

// $XDG_DATA_HOME/rq270/verifications (~/.local/share/rq270/verifications); empty when there
// is neither that variable nor a home folder.
std::string DefaultRecordsFolder();

// Saves `record` as a new file in `folder` (made when missing), named by its document
// number and stage, and puts the name in `name`. Never replaces a file and never writes
// through a symbolic link. False with the reason.
bool SaveRecord(const std::string& folder, const VerificationRecord& record, std::string& name,
                std::string& error);

struct StoredRecord {
    std::string File;  // the file's name in the folder
    VerificationRecord Record;
};
// Every record of `folder`, oldest first (by creation time, then name); a file that is no
// record is skipped and named in `skipped`. A missing folder has none.
std::vector<StoredRecord> ReadRecords(const std::string& folder, std::vector<std::string>& skipped);

// The latest as-found record of the module `moduleKey`'s `input` in `records` that no
// as-left record completes yet; null when none.
const StoredRecord* OpenAsFound(const std::vector<StoredRecord>& records,
                                const std::string& moduleKey, int input);

// The records of a history: those of `moduleKey` (and `input` when it is 0 or more) or, with
// a `tag`, those of the tag whatever module; an as-found record that a later one completes
// is left out, as that one holds both runs.
std::vector<const StoredRecord*> HistoryOf(const std::vector<StoredRecord>& records,
                                           const std::string& moduleKey, int input,
                                           const std::string& tag);

// The drift of one test point of a loop across its records: each record's as-found error in
// per cent of span (as found is what the loop drifted to since its last adjustment), and the
// last minus the first.
struct PointDrift {
    double Percent = 0;
    std::vector<double> Errors;  // one per record; NaN where a record lacks the point
    double Drift = 0;
};
std::vector<PointDrift> DriftOf(const std::vector<const StoredRecord*>& records);

}  // namespace ctl
