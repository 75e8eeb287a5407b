#pragma once
// Where the settings file lives.
//
// Installed (by the package or by `cmake --install`), the program never writes into its
// installation, root included: a file written there would become every user's default and
// outlive the package's removal. Each user reads and writes a file of their own,
// $XDG_CONFIG_HOME/rq270/W_rq270.ini (~/.config/rq270/ when the variable is unset or not an
// absolute path); until it exists, the site's default is read: /etc/rq270/W_rq270.ini for
// the prefix /usr (the package's conffile), PREFIX/etc/rq270/W_rq270.ini for any other.
//
// How the program knows that it is installed: the install step writes the file "installed"
// beside it, whose one line names the site's default, relative to the program's folder or
// absolute (cmake/SiteSettings.cmake); build/bin never holds it. Neither the folder's name
// nor a prefix compiled in would do: the package and `cmake --install --prefix` choose the
// prefix after the build, the platform's library folder has several names, and an installed
// tree may be moved. The marker is written where the prefix is known, and says there where
// the site's default lies.
//
// Not installed (the build folder, a copy on a USB stick): beside the program while its
// folder is writable, read and written there; a folder that is not writable sends the
// writing to the per-user file, with the file beside the program as the default.
//
// No Qt: the program and the command-line tool share this rule.
#include <functional>
#include <optional>
#include <string>

namespace platform {

constexpr const char* kSettingsFileName = "W_rq270.ini";
// The marker's name ("installed", set by cmake/Install.cmake).
extern const char* const kInstalledMarkerName;

struct SettingsEnvironment {
    std::string ProgramDirectory;  // with or without the trailing '/'
    bool ProgramDirectoryWritable = false;
    // The marker beside the program says that it runs installed, and names the site's default
    // (empty when the marker names none or cannot be read).
    bool Installed = false;
    std::string SiteDefault;
    std::optional<std::string> XdgConfigHome;  // nullopt: not set
    std::optional<std::string> Home;
};

struct SettingsFiles {
    std::string Read;  // the file to read; it may not exist
    // The file to write; empty when an installed program has nowhere to write (no home
    // folder and no XDG_CONFIG_HOME).
    std::string Write;
    // The file to write lies in the user's configuration folder, which may still have to be
    // made (see MakeParentDirectories).
    bool PerUser = false;

    bool operator==(const SettingsFiles& other) const {
        return Read == other.Read && Write == other.Write && PerUser == other.PerUser;
    }
};

// The rule itself. `exists` tells whether a file exists.
SettingsFiles LocateSettingsFiles(const SettingsEnvironment& environment,
                                  const std::function<bool(const std::string&)>& exists);

// The running program's environment: the folder given (the program's own by default), whether
// this user may create files in it, the marker in it (a relative site default is taken from
// the folder), and the two variables (HOME from the user database when it is unset).
SettingsEnvironment CurrentSettingsEnvironment(const std::string& programDirectory);
SettingsEnvironment CurrentSettingsEnvironment();

// LocateSettingsFiles for the running program, against the file system.
SettingsFiles CurrentSettingsFiles();

// Makes the missing folders above `file` (mode 0700: a user's configuration is private).
// False with the folder and the cause in `error` when one cannot be made.
bool MakeParentDirectories(const std::string& file, std::string& error);

}  // namespace platform
