#include "platform/SettingsLocation.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/ProgramDirectory.h"
#include "platform/RegularFile.h"

namespace platform {

const char* const kInstalledMarkerName = RQ_INSTALLED_MARKER;

namespace {

std::string InDirectory(std::string directory, const std::string& name) {
    if (directory.empty()) directory = "./";
    if (directory.back() != '/') directory += '/';
    return directory + name;
}

// The user's configuration folder, or nothing when neither variable gives one. A relative
// XDG_CONFIG_HOME is ignored, as the base directory rules ask.
std::optional<std::string> ConfigHome(const SettingsEnvironment& environment) {
    const auto& xdg = environment.XdgConfigHome;
    if (xdg && !xdg->empty() && xdg->front() == '/') return *xdg;
    const auto& home = environment.Home;
    if (home && !home->empty()) return InDirectory(*home, ".config");
    return std::nullopt;
}

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> HomeFromUserDatabase() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

// Reads the marker in `directory` into `environment`: Installed when it exists, and the
// site's default its first line names (relative to `directory` unless absolute).
void ReadInstalledMarker(const std::string& directory, SettingsEnvironment& environment) {
    std::string bytes;
    std::string error;
    const FileRead read =
        ReadRegularFile(InDirectory(directory, kInstalledMarkerName), bytes, error, 4096);
    environment.Installed = read != FileRead::Missing;
    if (read != FileRead::Read) return;
    std::string line = bytes.substr(0, bytes.find_first_of("\r\n"));
    const std::size_t end = line.find_last_not_of(" \t");
    line.erase(end == std::string::npos ? 0 : end + 1);
    if (line.empty()) return;
    const std::filesystem::path site(line);
    environment.SiteDefault = (site.is_absolute() ? site : std::filesystem::path(directory) / site)
                                  .lexically_normal()
                                  .string();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

SettingsFiles LocateSettingsFiles(const SettingsEnvironment& environment,
                                  const std::function<bool(const std::string&)>& exists) {
    const std::string besideProgram = InDirectory(environment.ProgramDirectory, kSettingsFileName);
    const std::optional<std::string> configHome = ConfigHome(environment);
    const std::string perUser =
        configHome ? InDirectory(InDirectory(*configHome, "rq270"), kSettingsFileName) : "";
    if (environment.Installed) {
        // Never beside the program, even when root may write there; with no folder of the
        // user's there is nowhere to write.
        const bool own = configHome && exists(perUser);
        return {own || environment.SiteDefault.empty() ? perUser : environment.SiteDefault, perUser,
                true};
    }
    // With nowhere else to go the file stays beside the program, and writing it fails with
    // the cause.
    if (environment.ProgramDirectoryWritable || !configHome) {
        return {besideProgram, besideProgram, false};
    }
    return {exists(perUser) ? perUser : besideProgram, perUser, true};
}

SettingsEnvironment CurrentSettingsEnvironment(const std::string& programDirectory) {
    SettingsEnvironment environment;
    environment.ProgramDirectory = programDirectory;
    // Whether this user may create a file there; a read-only file system counts as not.
    environment.ProgramDirectoryWritable =
        ::faccessat(AT_FDCWD, programDirectory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    ReadInstalledMarker(programDirectory, environment);
    environment.XdgConfigHome = Variable("XDG_CONFIG_HOME");
    environment.Home = Variable("HOME");
    if (!environment.Home) environment.Home = HomeFromUserDatabase();
    return environment;
}

SettingsEnvironment CurrentSettingsEnvironment() {
    return CurrentSettingsEnvironment(ProgramDirectory());
}

SettingsFiles CurrentSettingsFiles() {
    return LocateSettingsFiles(CurrentSettingsEnvironment(), Exists);
}

bool MakeParentDirectories(const std::string& file, std::string& error) {
    // Each folder from the top down; one that exists already (or appears meanwhile) is fine.
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        const std::string directory = file.substr(0, slash);
        if (::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST) continue;
        const int cause = errno;
        struct stat st {};
        if (::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        error = directory + ": " + std::strerror(cause);
        return false;
    }
    return true;
}

}  // namespace platform
