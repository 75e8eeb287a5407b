/*
 * Keeps verification records as JSON files in one folder and answers questions about them. Saving
 * writes a record to a dot-named temporary and links it to a free name; reading takes in the
 * folder's .json files and sorts them oldest first. The search for an open as-found record, the
 * history and the drift work on that sorted vector alone and touch no file. They return or take
 * pointers into it, so it must outlive them and stay unchanged, and the search relies on its
 * order.
 */
#include "service/VerificationStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "platform/SettingsLocation.h"

namespace ctl {

namespace {

// 1 MiB; ReadRecordFile turns away a larger file before reading it, and ReadRecords then lists it
// as skipped.
constexpr off_t kMaxRecordBytes = 1 << 20;

// An unset variable and one set to nothing both come back empty, so callers test only empty().
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// A name as a file name may hold it: letters, digits, '-', '_' and '.'; anything else '_'.
std::string FileNamePart(const std::string& text) {
    std::string name;
    for (const char c : text) {
        // A '/' becomes '_', so the result cannot lead out of the folder: "RQ 12/7" gives
        // "RQ_12_7". Each byte of a multi-byte character becomes its own '_'.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        name += plain ? c : '_';
    }
    while (!name.empty() && name.front() == '.') name.erase(name.begin());
    // Leading dots are gone by now, since ReadRecords passes over names that begin with one; a
    // text of dots alone ends here.
    return name.empty() ? std::string("record") : name;
}

// write() may take fewer bytes than asked, so the loop goes on from `done`. After a false from a
// failed write, errno still holds the reason, which SaveRecord reports.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The bytes of the regular file `name` in the folder `dir`, never through a link.
bool ReadRecordFile(int dir, const std::string& name, std::string& bytes) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the check for a regular file
    // then refuses it.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // Asked of the open descriptor, not the name, so the answer concerns the very file read below.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxRecordBytes;
    bytes.clear();
    char buffer[8192];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::string DefaultRecordsFolder() {
    const std::string data = Environment("XDG_DATA_HOME");
    // A relative path is passed over, and the home folder is used instead.
    if (!data.empty() && data.front() == '/') return data + "/rq270/verifications";
    std::string home = Environment("HOME");
    if (home.empty()) {
        // The user database stands in when HOME is unset or empty.
        if (const passwd* user = ::getpwuid(::getuid())) home = user->pw_dir;
    }
    if (home.empty()) return std::string();
    return home + "/.local/share/rq270/verifications";
}

bool SaveRecord(const std::string& folder, const VerificationRecord& record, std::string& name,
                std::string& error) {
    if (folder.empty()) {
        error = "no folder for the records (neither XDG_DATA_HOME nor a home folder)";
        return false;
    }
    // "/record" stands for a file in the folder, so that the folder itself is among the parents to
    // make.
    if (!platform::MakeParentDirectories(folder + "/record", error)) return false;
    // The temporary, the link and the unlink all go through this descriptor, so they stay in one
    // folder even if its path is renamed meanwhile.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    // The last run names the stage: document "17" with both runs gives "17-as-left".
    const std::string stage = record.Runs.empty() ? "empty" : record.Runs.back().Stage;
    const std::string base = FileNamePart(record.Document) + "-" + stage;
    const std::string bytes = RecordJson(record);
    // Written whole under a name of its own, then linked to its name: link() never replaces a
    // file, so a record of another run at the same moment keeps its own.
    const std::string temporary = "." + base + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::openat(dir, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = folder + "/" + temporary + ": " + std::strerror(errno);
        ::close(dir);
        return false;
    }
    // The bytes are synced before the link, so the final name never appears ahead of its contents.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept now because close() may change errno.
    const int writeErrno = errno;
    ::close(fd);
    bool saved = false;
    if (written) {
        // Tries base.json, then base-2.json up to base-999.json. Only a taken name moves on to the
        // next; another failure would recur, so it ends the search.
        for (int n = 1; n < 1000 && !saved; ++n) {
            name = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".json";
            if (::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0) {
                saved = true;
            } else if (errno != EEXIST) {
                error = folder + "/" + name + ": " + std::strerror(errno);
                break;
            }
        }
        if (!saved && error.empty()) error = folder + "/" + base + ".json: every name is taken";
    } else {
        error = folder + "/" + temporary + ": " + std::strerror(writeErrno);
    }
    ::unlinkat(dir, temporary.c_str(), 0);
    ::close(dir);
    return saved;
}

std::vector<StoredRecord> ReadRecords(const std::string& folder,
                                      std::vector<std::string>& skipped) {
    std::vector<StoredRecord> records;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return records;
    // closedir() closes the descriptor given to fdopendir(), so the listing gets a duplicate and
    // `dir` stays open for ReadRecordFile.
    const int listed = ::dup(dir);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (listing == nullptr && listed >= 0) ::close(listed);
    if (listing != nullptr) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            // The length test comes before compare(), whose start position would wrap round for a
            // name shorter than five characters.
            if (name.empty() || name.front() == '.' || name.size() < 6 ||
                name.compare(name.size() - 5, 5, ".json") != 0)
                continue;
            StoredRecord stored;
            stored.File = name;
            std::string bytes;
            std::string error;
            if (ReadRecordFile(dir, name, bytes) && ParseRecord(bytes, stored.Record, error))
                records.push_back(std::move(stored));
            else
                skipped.push_back(name);
        }
        ::closedir(listing);
    }
    ::close(dir);
    // Creation times are compared as text; the file name settles ties, so the order does not hang
    // on readdir().
    std::sort(records.begin(), records.end(), [](const StoredRecord& a, const StoredRecord& b) {
        if (a.Record.Created != b.Record.Created) return a.Record.Created < b.Record.Created;
        return a.File < b.File;
    });
    std::sort(skipped.begin(), skipped.end());
    return records;
}

const StoredRecord* OpenAsFound(const std::vector<StoredRecord>& records,
                                const std::string& moduleKey, int input) {
    const StoredRecord* open = nullptr;
    for (const StoredRecord& stored : records) {
        const VerificationRecord& r = stored.Record;
        if (r.ModuleKey() != moduleKey || r.Input != input) continue;
        // A record with two runs is already complete and never becomes the candidate; a later
        // as-found record replaces an earlier one.
        if (r.Runs.size() == 1 && r.Runs.front().Stage == "as-found") open = &stored;
        // As-found A, then B with A in Completes, leaves null; a further as-found C would be
        // returned.
        if (open != nullptr && r.Completes == open->File) open = nullptr;
    }
    return open;
}

std::vector<const StoredRecord*> HistoryOf(const std::vector<StoredRecord>& records,
                                           const std::string& moduleKey, int input,
                                           const std::string& tag) {
    // Gathered over all records before any filter, so a completing record counts even when its own
    // tag or input does not match.
    std::map<std::string, bool> completed;
    for (const StoredRecord& stored : records)
        if (!stored.Record.Completes.empty()) completed[stored.Record.Completes] = true;
    std::vector<const StoredRecord*> history;
    for (const StoredRecord& stored : records) {
        const VerificationRecord& r = stored.Record;
        if (completed.count(stored.File) != 0) continue;
        // A tag overrides both the module and the input; a negative input takes every input of the
        // module.
        const bool mine = tag.empty()
                              ? r.ModuleKey() == moduleKey && (input < 0 || r.Input == input)
                              : r.Tag == tag;
        if (mine) history.push_back(&stored);
    }
    return history;
}

std::vector<PointDrift> DriftOf(const std::vector<const StoredRecord*>& records) {
    std::vector<PointDrift> drifts;
    // Finds the row of a test point or adds one. Percents are floating-point values, so those
    // closer than 1e-6 count as the same point.
    const auto pointAt = [&](double percent) -> PointDrift& {
        for (PointDrift& d : drifts)
            if (std::fabs(d.Percent - percent) < 1e-6) return d;
        drifts.push_back(PointDrift{percent, {}, 0});
        return drifts.back();
    };
    for (const StoredRecord* stored : records) {
        const VerificationRecord& r = stored->Record;
        const VerifyRun* run = r.Run("as-found");
        // Without an as-found run the first run stands in; a record with no runs adds no point but
        // still gets its NaN in each row.
        if (run == nullptr && !r.Runs.empty()) run = &r.Runs.front();
        if (run == nullptr) continue;
        for (const PointResult& p : run->Points) pointAt(p.Percent);
    }
    std::sort(drifts.begin(), drifts.end(),
              [](const PointDrift& a, const PointDrift& b) { return a.Percent < b.Percent; });
    for (PointDrift& d : drifts) {
        for (const StoredRecord* stored : records) {
            const VerificationRecord& r = stored->Record;
            const VerifyRun* run = r.Run("as-found");
            if (run == nullptr && !r.Runs.empty()) run = &r.Runs.front();
            // NaN tells a missing point from an error of zero, and pushing it keeps Errors[i] in
            // step with records[i].
            double error = std::numeric_limits<double>::quiet_NaN();
            if (run != nullptr)
                for (const PointResult& p : run->Points)
                    if (std::fabs(p.Percent - d.Percent) < 1e-6) error = p.ErrorPercent;
            d.Errors.push_back(error);
        }
        // Errors of 0.10, NaN and 0.25 give a drift of 0.15; a single value, or none, gives 0.
        double first = std::numeric_limits<double>::quiet_NaN();
        double last = first;
        for (const double e : d.Errors) {
            if (std::isnan(e)) continue;
            if (std::isnan(first)) first = e;
            last = e;
        }
        d.Drift = std::isnan(first) ? 0 : last - first;
    }
    return drifts;
}

}  // namespace ctl
