#pragma once
// Where the settings file lives.
//
// While the program's folder is writable (the build folder, a copy on a USB stick) the file
// lies beside the program, read and written there. An installed program's folder is not
// writable: each user then writes a file of their own, $XDG_CONFIG_HOME/rq270/W_rq270.ini
// (~/.config/rq270/ when the variable is unset or not an absolute path), and reads it when
// it exists; until then the file beside the program serves as the site's default.
//
// No Qt: the program and the command-line tool share this rule.
#include <functional>
#include <optional>
#include <string>

namespace platform {

constexpr const char* kSettingsFileName = "W_rq270.ini";

struct SettingsEnvironment {
    std::string ProgramDirectory;  // with or without the trailing '/'
    bool ProgramDirectoryWritable = false;
    std::optional<std::string> XdgConfigHome;  // nullopt: not set
    std::optional<std::string> Home;
};

struct SettingsFiles {
    std::string Read;   // the file to read; it may not exist
    std::string Write;  // the file to write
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
// this user may create files in it, and the two variables (HOME from the user database
// when it is unset).
SettingsEnvironment CurrentSettingsEnvironment(const std::string& programDirectory);
SettingsEnvironment CurrentSettingsEnvironment();

// LocateSettingsFiles for the running program, against the file system.
SettingsFiles CurrentSettingsFiles();

// Makes the missing folders above `file` (mode 0700: a user's configuration is private).
// False with the folder and the cause in *error (when given) when one cannot be made.
bool MakeParentDirectories(const std::string& file, std::string* error = nullptr);

}  // namespace platform
