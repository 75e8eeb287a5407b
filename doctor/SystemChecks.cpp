// The doctor's checks of the system: the settings file, the port map, the serial device and
// what else may have it, or the LAN converter's address and route.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "doctor/Doctor.h"
#include "platform/NumberConversion.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace doctor {

using ctl::Format;
using ctl::Printable;
using ctl::Tr;

namespace {

// ByIdNames lists this folder and CheckSerial tests whether a device path lies in it. It has no
// slash at the end, so both add one; without it a path such as /dev/serial/by-id2/x would match
// too.
const char* const kById = "/dev/serial/by-id";

// The mask leaves at most four octal digits, which fit the buffer with its end mark. Mode 0660
// gives "0660", and file type bits above the mask are dropped.
std::string Octal(uint32_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

// A path without a slash comes back whole, and one that ends in a slash gives an empty name.
std::string Basename(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Files in /proc and /sys end in a newline, which would spoil the comparisons with names and
// numbers. Newlines and spaces go from the end; leading blanks and tabs stay.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The settings files' candidates that exist and are not the one read: a user who edits one
// of them changes nothing.
void CheckSettingsFile(const System& system, const Setup& setup, Report& report) {
    const platform::SettingsEnvironment& env = setup.Settings;
    // Existence is asked of the System and not of the disk directly, so the search in
    // LocateSettingsFiles sees a made system's files as well.
    const auto exists = [&](const std::string& path) { return system.Stat(path).Exists; };
    const platform::SettingsFiles files = platform::LocateSettingsFiles(env, exists);
    std::string dir = env.ProgramDirectory;
    // The folder may come with or without its final slash. The path built here is compared with
    // files.Read as text, so it needs exactly one.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string beside = dir + platform::kSettingsFileName;
    std::string why;
    // This test must come before the plain Installed one, which would otherwise call the site's
    // file the user's own. An empty SiteDefault is ruled out because it would equal an empty Read.
    if (env.Installed && files.Read == env.SiteDefault && !env.SiteDefault.empty()) {
        why = Format(Tr("the site's default: you have no file of your own yet; changes go to %s"),
                     {files.Write});
    } else if (env.Installed) {
        why = Tr("your own file: the program runs installed");
    } else if (files.Read == beside) {
        why = env.ProgramDirectoryWritable ? Tr("beside the program, whose folder is writable")
                                           : Tr("beside the program: you have no file of your own");
    } else {
        why = Tr("your own file: the program's folder is not writable");
    }
    const std::string read = Printable(files.Read);
    // The reason for the choice is kept and wrapped, so the report tells both why this path was
    // chosen and that nothing is there yet.
    if (!exists(files.Read)) why = Format(Tr("%s; missing, so the defaults are used"), {why});
    // A file the user may think is used.
    std::vector<std::string> unused;
    // Write counts as the per-user file only when PerUser is set; otherwise the name is empty and
    // the loop below passes it over.
    const std::string perUser = files.PerUser ? files.Write : std::string();
    for (const std::string& candidate : {beside, perUser}) {
        // For an installed program a settings file beside it is passed over, so it raises no
        // warning. Any other candidate counts when it exists and differs from the file read.
        if (!candidate.empty() && candidate != files.Read && exists(candidate) &&
            !(env.Installed && candidate == beside))
            unused.push_back(candidate);
    }
    if (!env.Installed && !files.PerUser) {
        // The per-user file of a program in a writable folder is not read at all.
        std::string home;
        // An XDG_CONFIG_HOME that is unset, empty or relative does not count, and HOME with
        // /.config takes its place: HOME=/home/a gives /home/a/.config. With neither, `home` stays
        // empty and no further file is looked for.
        if (env.XdgConfigHome && !env.XdgConfigHome->empty() && env.XdgConfigHome->front() == '/')
            home = *env.XdgConfigHome;
        else if (env.Home)
            home = *env.Home + "/.config";
        const std::string own =
            home.empty() ? std::string() : home + "/rq270/" + platform::kSettingsFileName;
        if (!own.empty() && own != files.Read && exists(own)) unused.push_back(own);
    }
    if (unused.empty()) {
        report.Good("settings", Format(Tr("settings file: %s (%s)"), {read, why}));
        return;
    }
    // One file is named even when several are unused. The order of the pushes decides which: the
    // file beside the program comes before the per-user ones.
    report.Warn("settings",
                Format(Tr("settings file: %s (%s); %s is not read"),
                       {read, why, Printable(unused.front())}),
                Format(Tr("edit %s, or the link options of the line (--com, --baud, ...) "
                          "override it"),
                       {read}));
}

// Tells which link is in force and where it came from. It reports Good in every case, since it
// only states values and tests none.
void CheckLinkLine(const Setup& setup, Report& report) {
    const TData& data = setup.Data;
    std::string from = Tr("from the settings file");
    // A LinkSource replaces the whole origin text, so options in FromLine are then not listed.
    // Without it, options "--com" and "--baud" are joined to "--com, --baud".
    if (!setup.LinkSource.empty()) {
        from = setup.LinkSource;
    } else if (!setup.FromLine.empty()) {
        std::string options;
        for (const std::string& option : setup.FromLine)
            options += (options.empty() ? "" : ", ") + option;
        from = Format(Tr("the settings file, with %s from the line"), {options});
    }
    report.Good("link", Format(Tr("link: %s, address %s, %s Bd (%s)"),
                               {ctl::LinkDescription(data), std::to_string(data.ModuleAddress),
                                std::to_string(data.BaudRate), from}));
}

// Kinds without a case of their own count as a COM port. CheckPath sends the LAN converter to
// CheckLan, so it does not reach this by way of CheckSerial.
drivers::PortKind PortKindOf(InterfaceKind kind) {
    switch (kind) {
        case ikIsaCard:
            return drivers::PortKind::Isa;
        case ikPciCard:
            return drivers::PortKind::Pci;
        case ikUsbConverter:
            return drivers::PortKind::Usb;
        default:
            return drivers::PortKind::Com;
    }
}

// The number that goes with PortKindOf in a port map lookup: the base address for an ISA card, the
// COM number for the rest.
uint32_t PortNumber(const TData& data) {
    return data.Kind == ikIsaCard ? data.IsaBaseAddress : data.ComPortNumber;
}

// The entry's name as the advice shows it to the user, to be put before "=device". COM port 3
// gives "COM3", and an ISA base address of 0x300 gives "ISA 300", in hex without the 0x.
std::string MapName(const TData& data) {
    switch (data.Kind) {
        case ikIsaCard: {
            std::ostringstream name;
            name << "ISA " << std::hex << data.IsaBaseAddress;
            return name.str();
        }
        case ikPciCard:
            return "PCI";
        case ikUsbConverter:
            return "USB";
        default:
            return "COM" + std::to_string(data.ComPortNumber);
    }
}

// A Pid of 0 means that no process was found, which CheckSerial relies on for the other end of a
// pseudo-terminal.
struct Holder {
    int Pid = 0;
    std::string Name;
};

// A process's folder in /proc: its name is its id.
bool ProcessId(const std::string& name, int& pid) {
    uint64_t value = 0;
    // Entries of /proc such as "self" or "meminfo" are refused here, and `pid` is then left as it
    // was.
    if (!platform::ParseDigits(name, 10, 1u << 30, value)) return false;
    pid = static_cast<int>(value);
    return true;
}

// A process may end between the listing of /proc and this read; its name is then "?".
std::string ProcessName(const System& system, const std::string& pid) {
    return Trimmed(system.ReadFile("/proc/" + pid + "/comm").value_or("?"));
}

// The processes that have `device` open (only those this user may look into), and for a
// pseudo-terminal the one that holds its other end.
std::vector<Holder> Holders(const System& system, const std::string& device, Holder& otherEnd) {
    // Walks the open descriptors of the processes in /proc. `device` must be the resolved path, as
    // the descriptor links are compared with it as text and would not match a by-id name.
    // `otherEnd` is written only when a master is found, so the caller passes an empty Holder.
    std::vector<Holder> holders;
    const bool pty = device.rfind("/dev/pts/", 0) == 0;
    // The text after the nine characters of "/dev/pts/": /dev/pts/3 gives "3", which is compared
    // with the tty-index of the masters found.
    const std::string index = pty ? device.substr(9) : std::string();
    const std::string own = std::to_string(system.OwnPid());
    for (const std::string& pid : system.List("/proc")) {
        int id = 0;
        // The doctor's own process is left out, so a descriptor it has open itself is not reported
        // as another program.
        if (!ProcessId(pid, id) || pid == own) continue;
        const std::string fds = "/proc/" + pid + "/fd";
        bool holds = false;
        bool master = false;
        // The fd folder of another user's process cannot be listed without the right to it. Its
        // list is then empty and the process passes as holding nothing, which is why CheckSerial
        // words its result differently for root.
        for (const std::string& fd : system.List(fds)) {
            const std::optional<std::string> target = system.ReadLink(fds + "/" + fd);
            // A descriptor may have been closed since the listing; it is skipped and the rest are
            // still looked at.
            if (!target) continue;
            if (*target == device) holds = true;
            // Masters of different pseudo-terminals can all show the link /dev/ptmx, so the link
            // alone does not tell which one this is.
            if (pty && *target == "/dev/ptmx") {
                // The master's fdinfo names the pseudo-terminal it serves.
                const std::string info =
                    system.ReadFile("/proc/" + pid + "/fdinfo/" + fd).value_or("");
                std::istringstream lines(info);
                std::string line;
                while (std::getline(lines, line)) {
                    // "tty-index:" is ten characters long, so the search for the value starts
                    // right behind it. For "tty-index:\t3" the value is "3". A shorter line gives
                    // npos, which is tested before substr is called.
                    const std::size_t value = line.find_first_not_of(" \t", 10);
                    if (line.rfind("tty-index:", 0) == 0 && value != std::string::npos &&
                        Trimmed(line.substr(value)) == index)
                        master = true;
                }
            }
        }
        // The name is read once for the process, after its descriptors. A process with both ends
        // open is counted as the other end and not as a holder, so it raises no problem.
        const Holder holder{id, ProcessName(system, pid)};
        if (master)
            otherEnd = holder;
        else if (holds)
            holders.push_back(holder);
    }
    return holders;
}

// The whole name must match. The kernel cuts comm to 15 characters, so a longer name passed in
// here would not be found; the names used in this file are shorter.
bool Running(const System& system, const std::string& name) {
    for (const std::string& pid : system.List("/proc")) {
        int id = 0;
        if (ProcessId(pid, id) && ProcessName(system, pid) == name) return true;
    }
    return false;
}

// The udev properties of the character device major:minor ("ID_MM_CANDIDATE" -> "1").
std::vector<std::pair<std::string, std::string>> UdevProperties(const System& system,
                                                                const FileInfo& device) {
    // Reads udev's record of the device, found by its numbers: 188:0 is /run/udev/data/c188:0. A
    // record that cannot be read gives an empty list, so the checks then find no property set.
    std::vector<std::pair<std::string, std::string>> properties;
    const std::string file =
        "/run/udev/data/c" + std::to_string(device.Major) + ":" + std::to_string(device.Minor);
    std::istringstream lines(system.ReadFile(file).value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("E:", 0) != 0) continue;
        // The split is at the first equals sign, so a value may hold more of them.
        // "E:ID_MM_CANDIDATE=1" has it at 17, which gives 15 characters of name from position 2
        // and the value "1".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        properties.emplace_back(line.substr(2, equals - 2), line.substr(equals + 1));
    }
    return properties;
}

// The first pair with the name counts. A property that is absent and one with an empty value both
// give an empty text, so callers cannot tell them apart.
std::string Property(const std::vector<std::pair<std::string, std::string>>& properties,
                     const std::string& key) {
    for (const auto& [name, value] : properties)
        if (name == key) return value;
    return "";
}

// The udev rule's match of the adapter: its vendor and product where udev knows them.
std::string AdapterMatch(const std::vector<std::pair<std::string, std::string>>& properties) {
    const std::string vendor = Property(properties, "ID_VENDOR_ID");
    const std::string product = Property(properties, "ID_MODEL_ID");
    // Both ids are needed to name one model of adapter. If either is absent the match falls back
    // to the kernel name, which covers all ttyUSB devices and not just this one.
    if (vendor.empty() || product.empty()) return "KERNEL==\"ttyUSB*\"";
    return "ATTRS{idVendor}==\"" + vendor + "\", ATTRS{idProduct}==\"" + product + "\"";
}

void CheckModemManager(const System& system,
                       const std::vector<std::pair<std::string, std::string>>& properties,
                       Report& report) {
    // Installed is judged by one path and running by the process list, so a ModemManager at
    // another path is still noticed while it runs.
    const bool installed = system.Stat("/usr/sbin/ModemManager").Exists;
    const bool running = Running(system, "ModemManager");
    if (!installed && !running) {
        report.Good("modemmanager", Tr("ModemManager: not installed"));
        return;
    }
    if (!running) {
        report.Good("modemmanager", Tr("ModemManager: installed, not running"));
        return;
    }
    // Either ignore mark outweighs the candidate mark: a device with both ID_MM_CANDIDATE=1 and
    // ID_MM_PORT_IGNORE=1 is reported as left alone.
    const bool ignored = Property(properties, "ID_MM_DEVICE_IGNORE") == "1" ||
                         Property(properties, "ID_MM_PORT_IGNORE") == "1";
    if (ignored || Property(properties, "ID_MM_CANDIDATE") != "1") {
        report.Good("modemmanager", Tr("ModemManager: running, leaves this device alone"));
        return;
    }
    report.Warn("modemmanager",
                Tr("ModemManager: running, and udev offers it this device (ID_MM_CANDIDATE=1): it "
                   "probes a new adapter for up to a minute and takes the module's replies"),
                Format(Tr("echo '%s, ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee "
                          "/etc/udev/rules.d/99-rq270-modemmanager.rules && sudo udevadm control "
                          "--reload && sudo udevadm trigger (or sudo systemctl disable --now "
                          "ModemManager)"),
                       {AdapterMatch(properties)}));
}

void CheckBrltty(const System& system,
                 const std::vector<std::pair<std::string, std::string>>& properties,
                 bool deviceMissing, Report& report) {
    // Tells apart a claim by udev, which is a problem even when brltty is not running at the
    // moment, and a running brltty, which is a problem only when the device is missing.
    const bool installed = system.Stat("/usr/bin/brltty").Exists;
    const bool running = Running(system, "brltty");
    std::string claim;
    // If several properties match, the last one is the one shown in the report.
    for (const auto& [name, value] : properties) {
        if (name.rfind("BRLTTY_", 0) == 0 ||
            (name == "SYSTEMD_WANTS" && value.find("brltty") != std::string::npos))
            claim = name + "=" + value;
    }
    const std::string todo =
        Tr("sudo systemctl mask brltty-udev.service brltty.service && sudo systemctl stop "
           "brltty.service (or sudo apt remove brltty, when no braille display is used)");
    // The claim is tested first because it is direct evidence. With a missing device the caller
    // passes no properties, so that case is judged by `deviceMissing` and the running process
    // alone.
    if (!claim.empty()) {
        report.Bad("brltty",
                   Format(Tr("brltty: udev gives it this adapter (%s): it takes the device "
                             "from the serial driver a second after it appears"),
                          {Printable(claim)}),
                   todo);
    } else if (running && deviceMissing) {
        report.Bad("brltty",
                   Tr("brltty: running, and the device is missing: brltty takes CH340 and "
                      "CP210x adapters on many desktops, so that the device vanishes"),
                   todo);
    } else if (running) {
        report.Good("brltty", Tr("brltty: running, does not claim this device"));
    } else {
        report.Good("brltty",
                    installed ? Tr("brltty: installed, not running") : Tr("brltty: not installed"));
    }
}

// The by-id names of the adapters present, each with the device it stands for.
std::vector<std::pair<std::string, std::string>> ByIdNames(const System& system) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const std::string& name : system.List(kById)) {
        const std::string path = std::string(kById) + "/" + name;
        // The link is resolved here so that CheckSerial can find the stable name of a device by
        // comparing this second value with the device's real path.
        names.emplace_back(path, system.Canonical(path));
    }
    return names;
}

void CheckPermission(const System& system, const std::string& device, const FileInfo& info,
                     Report& report) {
    const uint32_t uid = system.Uid();
    // The rights of the running process depend on the login's groups; the account's groups are
    // asked for later, to explain a refusal.
    const std::set<uint32_t> login = system.LoginGroups();
    const std::string group = system.GroupName(info.Gid);
    const std::string user = system.UserName();
    const std::string owner = system.UserNameOf(info.Uid) + ":" + group + " " + Octal(info.Mode);
    // Root passes whatever the mode. For the others both the read and the write bit are required,
    // since the link needs both: a group member with mode 0640 has 0040 of the needed 0060 and
    // does not pass by the group.
    const bool allowed = uid == 0 || (info.Uid == uid && (info.Mode & 0600) == 0600) ||
                         (login.count(info.Gid) != 0 && (info.Mode & 0060) == 0060) ||
                         (info.Mode & 0006) == 0006;
    if (allowed) {
        report.Good("permission", Format(Tr("permission: %s is %s, %s may read and write it"),
                                         {Printable(device), owner, user}));
        return;
    }
    // The group has the rights and the group database lists the user, but the login lacks the
    // group. This must come before the next test, which would tell the user to join a group they
    // are already in.
    if ((info.Mode & 0060) == 0060 && system.AccountGroups().count(info.Gid) != 0) {
        report.Bad("permission",
                   Format(Tr("permission: %s is %s; %s was added to %s after this login began, "
                             "and a group counts only in a new login"),
                          {Printable(device), owner, user, group}),
                   Format(Tr("log out and in again (newgrp %s opens a shell that has it "
                             "already)"),
                          {group}));
        return;
    }
    // Joining the group helps only when its bits allow both directions, so the mode is tested
    // before usermod is advised. With mode 0600 the last report is given instead.
    if ((info.Mode & 0060) == 0060) {
        report.Bad("permission",
                   Format(Tr("permission: %s is %s and %s is not in the group %s"),
                          {Printable(device), owner, user, group}),
                   Format(Tr("sudo usermod -aG %s \"$USER\", then log out and in again (the "
                             "group counts only in a new login)"),
                          {group}));
        return;
    }
    report.Bad("permission",
               Format(Tr("permission: %s is %s, which does not let %s read and write it"),
                      {Printable(device), owner, user}),
               Format(Tr("sudo chmod 660 %s and make its group one of yours (a udev rule "
                         "keeps it so)"),
                      {Printable(device)}));
}

// `real` must be the resolved device: /sys/class/tty is ordered by kernel names, so ttyUSB0 has a
// folder there and a by-id name has none.
void CheckDriver(const System& system, const std::string& real, Report& report) {
    const std::string name = Basename(real);
    const std::string sys = "/sys/class/tty/" + name + "/device";
    const std::optional<std::string> driver = system.ReadLink(sys + "/driver");
    // Without a driver link the function ends here, so the latency timer and the low_latency flag
    // are not looked at for a pseudo-terminal.
    if (!driver) {
        report.Good("driver", real.rfind("/dev/pts/", 0) == 0
                                  ? Tr("driver: none, a pseudo-terminal (the virtual module)")
                                  : Tr("driver: the system names none"));
        return;
    }
    // The link's last part is the driver's name: a target ending in /drivers/ftdi_sio gives
    // "ftdi_sio".
    const std::string driverName = Basename(*driver);
    report.Good("driver", Format(Tr("driver: %s"), {Printable(driverName)}));
    std::optional<std::string> latency = system.ReadFile(sys + "/latency_timer");
    // Adapters whose driver has no latency_timer file are passed over without a line in the
    // report.
    if (latency) {
        // The values are compared as text, so the newline must go first: "1\n" is Good as "1",
        // while "16\n" gives a warning of 16 ms.
        const std::string ms = Trimmed(*latency);
        if (ms == "1" || ms == "0") {
            report.Good("latency", Format(Tr("latency_timer: %s ms"), {ms}));
        } else {
            report.Warn(
                "latency",
                Format(Tr("latency_timer: %s ms: the adapter holds every reply back that long, "
                          "so each exchange is slow"),
                       {Printable(ms)}),
                Format(Tr("echo 1 | sudo tee %s/latency_timer (until it is unplugged); for "
                          "good: echo 'ACTION==\"add\", SUBSYSTEM==\"usb-serial\", "
                          "DRIVER==\"%s\", ATTR{latency_timer}=\"1\"' | sudo tee "
                          "/etc/udev/rules.d/99-rq270-latency.rules"),
                       {sys, Printable(driverName)}));
        }
    }
    // The flag is reported for information, on or off, and neither state is a problem. Nothing is
    // written when the driver does not say.
    const std::optional<bool> low = system.LowLatency(real);
    if (low) report.Good("low-latency", *low ? Tr("low_latency: on") : Tr("low_latency: off"));
}

// Goes from the port map to the device and then to what surrounds it. A device that is not
// settled, does not exist or is no device file ends the check early, as the later steps need its
// owner, numbers and real path.
void CheckSerial(const System& system, const Setup& setup, Report& report) {
    std::string problem;
    std::string todo;
    bool entry = false;
    const std::string device = SerialDevice(system, setup, problem, todo, &entry);
    const drivers::PortMapLocation& map = setup.PortMap;
    const std::string mapName = Printable(map.path);
    if (device.empty()) {
        report.Bad("port-map", problem, todo);
        return;
    }
    const std::string from = map.named ? Format(Tr("%s, named by RQ270_PORT_MAP"), {mapName})
                                       : Format(Tr("%s, beside the libraries"), {mapName});
    // A default is reported as such, so a user who expected an entry to apply can see that the map
    // has none for this port.
    report.Good("port-map", entry ? Format(Tr("port map: %s; %s is %s"),
                                           {from, MapName(setup.Data), Printable(device)})
                                  : Format(Tr("port map: %s; no %s entry, so the default %s"),
                                           {from, MapName(setup.Data), Printable(device)}));

    const FileInfo info = system.Stat(device);
    // The real path is what the descriptors in /proc, the by-id targets and /sys are matched with.
    // The messages keep `device`, the name the user wrote.
    const std::string real = system.Canonical(device);
    const auto byId = ByIdNames(system);
    std::vector<std::pair<std::string, std::string>> properties;
    if (!info.Exists) {
        std::string present;
        for (const auto& [name, target] : byId)
            present += (present.empty() ? "" : ", ") + Printable(name) + " (" + target + ")";
        if (present.empty()) {
            report.Bad("device", Format(Tr("device: %s does not exist"), {Printable(device)}),
                       Tr("plug the adapter in; ls -l /dev/serial/by-id/ lists the adapters, "
                          "sudo dmesg | tail says what the kernel made of it"));
        } else {
            // The first adapter present is offered as the entry to write. `present` is not empty
            // here, so `byId` has a first element.
            report.Bad("device",
                       Format(Tr("device: %s does not exist; the adapters present: %s"),
                              {Printable(device), present}),
                       Format(Tr("put %s=%s into %s: the by-id name stays when the adapter "
                                 "moves"),
                              {MapName(setup.Data), Printable(byId.front().first), mapName}));
        }
        // A device taken by brltty looks just like one that is not plugged in, so this check is
        // made even here. `properties` is still empty, because without a device there are no
        // numbers to look up.
        CheckBrltty(system, properties, true, report);
        return;
    }
    // A regular file at this path, for instance one made by a mistaken write, exists but cannot
    // serve as a serial port.
    if (!info.CharDevice) {
        report.Bad("device", Format(Tr("device: %s is no device file"), {Printable(device)}),
                   Format(Tr("correct the %s entry of %s"), {MapName(setup.Data), mapName}));
        return;
    }
    report.Good("device", real == device ? Format(Tr("device: %s exists"), {Printable(device)})
                                         : Format(Tr("device: %s exists (%s)"),
                                                  {Printable(device), Printable(real)}));
    // The by-id name: the one to put in the port map, as it survives a replug.
    std::string stable;
    // If several names point to the same device, the last one is kept.
    for (const auto& [name, target] : byId)
        if (target == real) stable = name;
    // The port map's own text decides here, not the resolved path, as this is about how the entry
    // is written. A device named as ttyUSB0 is still Good, with the steadier name given as advice.
    if (device.rfind(std::string(kById) + "/", 0) == 0) {
        report.Good("by-id", Tr("by-id name: the port map uses it"));
    } else if (!stable.empty()) {
        report.Good("by-id", Format(Tr("by-id name: %s (steadier in the port map than %s: %s=%s)"),
                                    {Printable(stable), Printable(device), MapName(setup.Data),
                                     Printable(stable)}));
    } else {
        report.Good("by-id", Tr("by-id name: none (not a USB adapter)"));
    }
    CheckPermission(system, device, info, report);
    Holder otherEnd;
    const std::vector<Holder> holders = Holders(system, real, otherEnd);
    // Other holders are reported before the other end of a pseudo-terminal, which is expected to
    // be there and is no problem. When there are holders, the other end is not mentioned.
    if (!holders.empty()) {
        std::string names;
        for (const Holder& h : holders)
            names += (names.empty() ? "" : ", ") + Printable(h.Name) + " (" +
                     std::to_string(h.Pid) + ")";
        report.Bad("holders",
                   Format(Tr("other programs: %s has it open and may take the module's "
                             "replies"),
                          {names}),
                   Format(Tr("close it (kill %s ends it)"), {std::to_string(holders.front().Pid)}));
    } else if (otherEnd.Pid != 0) {
        report.Good("holders",
                    Format(Tr("other programs: none; the other end of the pseudo-terminal is "
                              "%s (%s)"),
                           {Printable(otherEnd.Name), std::to_string(otherEnd.Pid)}));
    } else {
        report.Good("holders", system.Uid() == 0
                                   ? Tr("other programs: none has it open")
                                   : Tr("other programs: none of yours has it open (those of other "
                                        "users are seen only as root)"));
    }
    // The numbers that lead to udev's record are those of a character device, so this waits until
    // the file has been shown to be one.
    properties = UdevProperties(system, info);
    CheckModemManager(system, properties, report);
    CheckBrltty(system, properties, false, report);
    CheckDriver(system, real, report);
}

// Goes from the address to the port and then the route, and stops at the first problem. The route
// is asked for without contacting the converter, so a Good here does not show that it answers.
void CheckLan(const System& system, const Setup& setup, Report& report) {
    const TData& data = setup.Data;
    in_addr parsed{};
    // inet_pton gives 1 only for an address in dotted form; a host name such as "converter" gives
    // 0 and is reported as no address.
    if (::inet_pton(AF_INET, data.IpAddress.c_str(), &parsed) != 1) {
        report.Bad("address",
                   Format(Tr("address: \"%s\" is no IPv4 address"), {Printable(data.IpAddress)}),
                   Tr("--lan IP:PORT with the converter's address, e.g. --lan 192.168.0.99:5000"));
        return;
    }
    if (data.UdpPort == 0 || data.UdpPort > 65535) {
        report.Bad(
            "address",
            Format(Tr("address: UDP port %s is out of 1-65535"), {std::to_string(data.UdpPort)}),
            Tr("--lan IP:PORT with the converter's UDP port"));
        return;
    }
    report.Good("address", Format(Tr("address: %s, UDP port %s"),
                                  {data.IpAddress, std::to_string(data.UdpPort)}));
    std::string via;
    // `via` has two meanings: the local address when there is a route, the system's reason when
    // there is none. Both reports below therefore print the same variable.
    if (!system.Route(data.IpAddress, via)) {
        report.Bad("route", Format(Tr("route: none to %s (%s)"), {data.IpAddress, Printable(via)}),
                   Tr("is the computer in the converter's network? ip route shows the routes, "
                      "ip address the computer's addresses"));
        return;
    }
    report.Good("route", Format(Tr("route: to %s from %s"), {data.IpAddress, Printable(via)}));
}

}  // namespace

std::string SerialDevice(const System& system, const Setup& setup, std::string& problem,
                         std::string& todo, bool* fromEntry) {
    problem.clear();
    todo.clear();
    if (fromEntry != nullptr) *fromEntry = false;
    const drivers::PortMapLocation& location = setup.PortMap;
    drivers::PortMap map;
    const std::optional<std::string> text = system.ReadFile(location.path);
    if (text) {
        // A map that was not named and cannot be read is no failure: `map` stays empty, the lookup
        // finds nothing and the default is tried. A map named by RQ270_PORT_MAP was asked for, so
        // there the failure is reported.
        map = drivers::PortMap::Parse(*text);
    } else if (location.named) {
        problem = Format(Tr("port map: RQ270_PORT_MAP names %s, which cannot be read"),
                         {Printable(location.path)});
        todo =
            Tr("let RQ270_PORT_MAP name a text file of entries, or unset it for the map "
               "beside the libraries");
        return "";
    }
    // One bad line ends the search even if the wanted entry is elsewhere in the map. The first
    // such line is named.
    if (!map.BadLines().empty()) {
        problem = Format(Tr("port map: line %s of %s is no entry (NAME=device)"),
                         {std::to_string(map.BadLines().front()), Printable(location.path)});
        todo = Format(Tr("correct that line, e.g. %s=/dev/ttyUSB0, or make it a comment (#)"),
                      {MapName(setup.Data)});
        return "";
    }
    const drivers::PortKind kind = PortKindOf(setup.Data.Kind);
    const uint32_t number = PortNumber(setup.Data);
    std::string device = map.Find(kind, number);
    if (!device.empty()) {
        if (fromEntry != nullptr) *fromEntry = true;
        return device;
    }
    // The empty map leaves ResolvePort with no entries, so what it gives is the default for this
    // kind and number. Any result but Ok means that there is none, and the user has to write an
    // entry.
    if (drivers::ResolvePort(drivers::PortMap::Parse(""), kind, number, device) !=
        drivers::Result::Ok) {
        problem = Format(Tr("port map: %s names no device for %s, which has no default"),
                         {Printable(location.path), MapName(setup.Data)});
        todo = Format(Tr("put a line %s=/dev/... into %s"),
                      {MapName(setup.Data), Printable(location.path)});
        return "";
    }
    return device;
}

// Takes the settings environment and the port map's place from the running process, not from a
// System. LinkSource and FromLine are left as Setup makes them; a caller that knows where the link
// came from sets them afterwards.
Setup SetupFor(const TData& data) {
    Setup setup;
    setup.Data = data;
    setup.Settings = platform::CurrentSettingsEnvironment();
    setup.PortMap = drivers::LocatePortMap();
    return setup;
}

// Makes the two checks that do not touch the link's hardware: which settings file is read, and
// what link results from it.
void CheckSettings(const System& system, const Setup& setup, Report& report) {
    CheckSettingsFile(system, setup, report);
    CheckLinkLine(setup, report);
}

void CheckPath(const System& system, const Setup& setup, Report& report) {
    // The LAN converter has no port map entry or device file, so it takes a path of its own; all
    // other kinds go through the serial checks.
    if (setup.Data.Kind == ikLanConverter)
        CheckLan(system, setup, report);
    else
        CheckSerial(system, setup, report);
}

}  // namespace doctor
