/*
 * Runs the doctor with its requests traced into a temporary folder, then packs the report,
 * versions, user files, statistics, trace, configuration backup and log into one archive held in
 * memory. Files are read through the given system, except the trace and the log of writes, which
 * come straight from this computer. The doctor has to run first, since it fills the report and
 * produces the trace and the backup. The user's files and the log are checked for keys before they
 * are added, and the list of files left out is written last.
 */
#include "doctor/Bundle.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "doctor/TarGz.h"
#include "platform/DynamicLibrary.h"
#include "platform/RegularFile.h"
#include "platform/Version.h"
#include "protocol/LibraryExports.h"
#include "service/MessageText.h"

namespace doctor {

using ctl::Format;
using ctl::Tr;

namespace {

// The log of writes' last lines: enough for the days before a call.
constexpr std::size_t kLogLines = 200;
// The limit given to the read of the log, 64 MiB; the shift is done in size_t.
constexpr std::size_t kMaxLogBytes = std::size_t{64} << 20;

// Walks back from the end one newline at a time, so only the tail is searched. For "a\nb\nc\n" and
// a count of 2 it starts at the final newline, finds the one after b, then the one after a, and
// returns "b\nc\n". A text with fewer lines comes back whole.
std::string LastLines(const std::string& text, std::size_t count) {
    std::size_t at = text.size();
    if (at > 0 && text[at - 1] == '\n') --at;
    for (std::size_t n = 0; n < count && at > 0; ++n) {
        const std::size_t newline = text.rfind('\n', at - 1);
        if (newline == std::string::npos) return text;
        at = newline;
        if (n + 1 == count) return text.substr(at + 1);
    }
    return text.substr(at == 0 ? 0 : at + 1);
}

// A file that must never leave the computer: a key, or anything in the folders of keys.
bool Secret(const System& system, const std::string& path, const std::string& bytes) {
    // Both the path as given and the one it leads to are looked at, so a link elsewhere that
    // points into .ssh is caught as well.
    const std::string real = system.Canonical(path);
    for (const char* folder : {"/.ssh/", "/.gnupg/"})
        if (real.find(folder) != std::string::npos || path.find(folder) != std::string::npos)
            return true;
    // The tail of a PEM header, which is the same whether or not a key type such as RSA stands
    // before it.
    return bytes.find("PRIVATE KEY-----") != std::string::npos;
}

// The environment variable for the time of the doctor's run, and back afterwards.
class TraceInto {
  public:
    // The old value is copied, since the pointer from getenv may not outlive the setenv below.
    explicit TraceInto(const std::string& file) {
        const char* old = ::getenv("RQ270_TRACE");
        if (old != nullptr) old_ = old;
        ::setenv("RQ270_TRACE", file.c_str(), 1);
    }
    ~TraceInto() {
        // A variable that was set but empty is put back as empty; one that was not set is removed
        // again.
        if (old_)
            ::setenv("RQ270_TRACE", old_->c_str(), 1);
        else
            ::unsetenv("RQ270_TRACE");
    }
    // A copy would put the old value back a second time, at the wrong moment.
    TraceInto(const TraceInto&) = delete;
    TraceInto& operator=(const TraceInto&) = delete;

  private:
    std::optional<std::string> old_;
};

// A folder that lives as long as the object and is removed with all it holds. Path() is empty when
// none could be made.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "rq270-doctor-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in `pattern`, so that string is the path
        // afterwards.
        if (!error && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // The form with an error code, because a destructor must not throw.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Local time with the year first, so that names sort by time; with a four-digit year it takes 15
// characters.
std::string StampNow(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// A program without Qt (rq270ctl) names the Qt the system has, which the studio beside it
// uses: the version in the name of the library file that its soname leads to.
std::string InstalledQt() {
    namespace fs = std::filesystem;
    constexpr const char* kSoname = "libQt6Core.so.6";
    std::error_code error;
    for (const char* top : {"/usr/lib", "/lib"}) {
        // The folder itself, then each folder directly in it, because some distributions keep
        // libraries one level down, by architecture.
        std::vector<fs::path> places = {fs::path(top) / kSoname};
        for (const fs::directory_entry& entry : fs::directory_iterator(top, error))
            if (entry.is_directory(error)) places.push_back(entry.path() / kSoname);
        for (const fs::path& place : places) {
            // Fails where the file does not exist, which passes on to the next place.
            const fs::path real = fs::canonical(place, error);
            if (error) continue;
            const std::string name = real.filename().string();
            const std::string prefix = "libQt6Core.so.";  // the full version follows
            // A soname leading to libQt6Core.so.6.4.2 gives "6.4.2"; a file named otherwise still
            // counts as installed, without a version.
            if (name.rfind(prefix, 0) == 0)
                return name.substr(prefix.size()) + " (installed, not used by this program)";
            return "installed, not used by this program";
        }
    }
    return "not installed";
}

}  // namespace

std::string VersionsText(const System& system, const BundleWork& work) {
    std::ostringstream text;
    text << work.Program << " " << platform::kVersion << "\n";
    for (int kind = 0; kind < kInterfaceKindCount; ++kind) {
        platform::DynamicLibrary library;
        text << kInterfaceLibraryFiles[kind] << " ";
        // A library that does not load gets a line with the reason, and the others are still
        // asked.
        if (!library.Load(kInterfaceLibraryFiles[kind])) {
            text << "not loadable: " << library.ErrorText() << "\n";
            continue;
        }
        const auto version = reinterpret_cast<TVersionFn>(
            library.Symbol(std::string(kInterfaceExportPrefixes[kind]) + "_Version"));
        uint32_t v = 0;
        // The function returns 0 on success and fills `v`: the low byte is the second number, the
        // rest the first, so 0x010A prints as 1.10.
        if (version == nullptr || version(&v) != 0)
            text << "gives no version\n";
        else
            text << (v >> 8) << "." << (v & 0xff) << "\n";
    }
    for (const std::string& line : work.Versions) text << line << "\n";
    // Only when the caller brought no lines of its own is the system searched for Qt.
    if (work.Versions.empty()) text << "Qt " << InstalledQt() << "\n";
    utsname name{};
    if (::uname(&name) == 0)
        text << "system " << name.sysname << " " << name.release << " " << name.version << " "
             << name.machine << "\n";
    std::istringstream release(system.ReadFile("/etc/os-release").value_or(""));
    std::string line;
    // 12 is the length of "PRETTY_NAME="; what follows is kept as it stands, quotes included. A
    // file that cannot be read gives no line.
    while (std::getline(release, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0) text << "distribution " << line.substr(12) << "\n";
    return text.str();
}

Bundle MakeBundle(const System& system, const Setup& setup, Report& report,
                  const BundleWork& work) {
    Bundle bundle;
    // Declared before all that uses the trace, so the folder is removed only when the function
    // returns, after the trace has been read.
    const TemporaryFolder folder;
    const std::string trace = folder.Path() + "/trace.pcapng";
    ModuleResult module;
    {
        // The block ends the change to the environment as soon as the doctor is done.
        const TraceInto traced(trace);
        ModuleWork moduleWork = work.Module;
        // Set on a copy, as `work` is const: a bundle asks for the configuration backup whatever
        // the caller chose.
        moduleWork.Backup = true;
        module = RunDoctor(system, setup, report, moduleWork);
    }
    const std::time_t now = std::time(nullptr);
    // One `now` serves both the name and the archive, so the two agree.
    TarGz archive("rq270-doctor-" + StampNow(now), now);
    archive.Add("report.txt", ReportText(report));
    archive.Add("report.json", ReportJson(report) + "\n");
    archive.Add("versions.txt", VersionsText(system, work));
    // A file of the user's, unless it is one that must stay.
    const auto take = [&](const std::string& name, const std::string& path) {
        if (path.empty()) return;
        // A file that cannot be read is passed over without a note; only one held back as a key is
        // listed in LeftOut.
        const std::optional<std::string> bytes = system.ReadFile(path);
        if (!bytes) return;
        if (Secret(system, path, *bytes)) {
            bundle.LeftOut.push_back(
                Format(Tr("%s: %s, which looks like a key or lies among keys"), {name, path}));
            return;
        }
        archive.Add(name, *bytes);
    };
    const auto exists = [&](const std::string& path) { return system.Stat(path).Exists; };
    // Whether a file exists is asked of `system`, so the choice fits the system that the file is
    // then read from.
    take("W_rq270.ini", platform::LocateSettingsFiles(setup.Settings, exists).Read);
    // A LAN converter's bundle has no port map.
    if (setup.Data.Kind != ikLanConverter) take("ports.map", setup.PortMap.path);
    // This entry is there in every bundle; a line of text stands in when there are no statistics.
    archive.Add("link-stats.txt",
                module.LinkStats.empty()
                    ? Tr("the interface library gives no link statistics") + std::string("\n")
                    : module.LinkStats);
    // The trace and the log of writes are this computer's own files, whatever `system` is.
    std::string bytes;
    std::string error;
    if (platform::ReadRegularFile(trace, bytes, error) == platform::FileRead::Read)
        archive.Add("trace.pcapng", bytes);
    if (!module.ConfigBackup.empty()) archive.Add("config-backup.txt", module.ConfigBackup);
    if (!work.WritesLog.empty()) {
        // The whole log is checked for a key, not just the lines that would be packed.
        if (platform::ReadRegularFile(work.WritesLog, bytes, error, kMaxLogBytes) ==
                platform::FileRead::Read &&
            !Secret(system, work.WritesLog, bytes))
            archive.Add("writes-log.txt", LastLines(bytes, kLogLines));
    }
    // After the last take(), so that the list is complete.
    if (!bundle.LeftOut.empty()) {
        std::string text;
        for (const std::string& line : bundle.LeftOut) text += line + "\n";
        archive.Add("left-out.txt", text);
    }
    // Taken once everything is added, so left-out.txt is among the names too.
    bundle.Names = archive.Names();
    bundle.Bytes = archive.Finish();
    return bundle;
}

}  // namespace doctor
