// The doctor's checks of the system on made trees: one row a problem, each with the line it
// must print and the exit code, and a good tree beside them that prints no problem at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "doctor/Doctor.h"
#include "doctor/System.h"
#include "tests/support/TempDir.h"

namespace {

using doctor::FileInfo;
using doctor::MadeSystem;
using doctor::Mark;

// The numbers matter only in how the tree ties them together: 20 and 100 are given group names in
// Tree, while 1000 serves both as the user's id and as the first group in the user's lists.
constexpr uint32_t kUser = 1000;
constexpr uint32_t kDialout = 20;
constexpr uint32_t kUsers = 100;
const char* const kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0";

// Makes a device node owned by root with permission bits only in Mode. Major and minor also form
// the name of the udev record, so minor 0 goes with /run/udev/data/c188:0; a device made with
// another minor has no record until a row writes one.
FileInfo Device(uint32_t gid, uint32_t mode, unsigned minor = 0) {
    FileInfo info;
    info.Uid = 0;
    info.Gid = gid;
    info.Mode = mode;
    info.Major = 188;
    info.Minor = minor;
    return info;
}

// A computer where everything is right: the user in dialout, an FTDI adapter at ttyUSB0 with
// its by-id name and latency_timer 1, the port map naming it, the settings file beside a
// program in a writable folder.
struct Tree {
    explicit Tree(const std::string& root) : system(root) {
        system.SetGroup(kDialout, "dialout");
        system.SetGroup(kUsers, "users");
        // The first list holds the groups of the running login, the second those the user is
        // entered in. They agree here; the rows below take dialout out of one or both to tell a
        // stale login from a missing membership.
        system.SetUser(kUser, "technik", {kUser, kUsers, kDialout}, {kUser, kUsers, kDialout});
        system.SetDevice("/dev/ttyUSB0", Device(kDialout, 0660));
        // The target is relative to the link's own folder: from /dev/serial/by-id two steps up is
        // /dev, which gives /dev/ttyUSB0.
        system.Link(kById, "../../ttyUSB0");
        system.Link("/sys/class/tty/ttyUSB0/device/driver",
                    "../../../../../../bus/usb-serial/drivers/ftdi_sio");
        system.Write("/sys/class/tty/ttyUSB0/device/latency_timer", "1\n");
        // The flag is off even in the good tree, so the low-latency finding has to stay Good
        // without it; otherwise every row would fail its last loop.
        system.SetLowLatency("/dev/ttyUSB0", false);
        // ID_MM_CANDIDATE=1 stands here already and does no harm while no ModemManager process
        // exists. A row needs only to add that process to get the warning.
        system.Write("/run/udev/data/c188:0",
                     "E:ID_VENDOR_ID=0403\nE:ID_MODEL_ID=6001\nE:ID_MM_CANDIDATE=1\n");
        // Two bystanders: one holds no files, the other a terminal that is not the adapter.
        // Neither may be reported as holding the port.
        Process(1, "rq270ctl", {});
        Process(812, "bash", {"/dev/pts/0"});
        system.Write("/opt/rq270/ports.map", std::string("USB=/dev/ttyUSB0\n"));
        system.Write("/opt/rq270/W_rq270.ini", "[Připojení]\r\n");
        setup.Data.Kind = ikUsbConverter;
        setup.Data.ModuleAddress = 1;
        setup.Data.BaudRate = 9600;
        setup.Settings.ProgramDirectory = "/opt/rq270";
        setup.Settings.ProgramDirectoryWritable = true;
        setup.Settings.Home = "/home/technik";
        // The flag tells whether RQ270_PORT_MAP named the file. It is false here, and a row that
        // sets it true expects the message to blame the variable.
        setup.PortMap = {"/opt/rq270/ports.map", false};
    }
    // A process with its name and the files its descriptors hold, from 3 on.
    void Process(int pid, const std::string& name, const std::vector<std::string>& files) {
        const std::string proc = "/proc/" + std::to_string(pid);
        system.Write(proc + "/comm", name + "\n");
        // A process given no files would otherwise get nothing under fd at all. The name is no
        // number, so it cannot be taken for a descriptor.
        system.Write(proc + "/fd/.keep", "");
        // Numbers are given out in the order of `files`, so the first file is always 3. The
        // pseudo-terminal row relies on this when it writes fdinfo/3 for /dev/ptmx.
        int fd = 3;
        for (const std::string& file : files)
            system.Link(proc + "/fd/" + std::to_string(fd++), file);
    }
    // Turns the setup from the serial link to a LAN one. The adapter, the port map and the
    // processes stay in the tree.
    void Lan(const std::string& address) {
        setup.Data.Kind = ikLanConverter;
        setup.Data.IpAddress = address;
        setup.Data.UdpPort = 5000;
    }
    MadeSystem system;
    doctor::Setup setup;
};

// One row of the table. `make` receives the finished good tree and changes only what the row is
// about, so a new row needs no setup of its own. Rows with a warning expect exit code 1 just as
// those with a problem do.
struct Case {
    const char* name;
    std::function<void(Tree&)> make;
    const char* check;  // the finding the row is about
    Mark mark;
    std::vector<std::string> line;  // parts its line holds, in order
    int exitCode;
    // Empty by default, so a row names further checks only when its fault unavoidably upsets them.
    // The list excuses these checks; it does not demand that they fail.
    std::vector<std::string> alsoFound = {};  // further checks the row's tree fails
};

// gtest finds this by the argument's type, so it must stay in the namespace of Case. Without it a
// failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Both calls add to the same report, and the order test at the end compares the findings in the
// order they were added. The returned text serves as the failure message.
std::string Runs(Tree& tree, doctor::Report& report) {
    doctor::CheckSettings(tree.system, tree.setup, report);
    doctor::CheckPath(tree.system, tree.setup, report);
    return doctor::ReportText(report);
}

class DoctorSystem : public ::testing::TestWithParam<Case> {};

TEST_P(DoctorSystem, NamesTheProblemAndWhatToDo) {
    const Case& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    Tree tree(dir.Path());
    c.make(tree);
    doctor::Report report;
    const std::string text = Runs(tree, report);
    // Find gives null when the check left no finding, so the assertion has to stop the test before
    // the pointer is used.
    const doctor::Finding* finding = report.Find(c.check);
    ASSERT_NE(finding, nullptr) << text;
    EXPECT_EQ(finding->Level, c.mark) << text;
    const std::string line = doctor::FindingLine(*finding);
    // `at` moves past each part found, so the parts must follow one another without overlapping.
    // In ByIdSuggested the by-id path stands in both parts, and the second must be found after the
    // first. A missing part leaves `at` where it was, so the later parts are still looked for.
    std::size_t at = 0;
    for (const std::string& part : c.line) {
        const std::size_t found = line.find(part, at);
        EXPECT_NE(found, std::string::npos) << "\"" << part << "\" in\n" << line;
        if (found != std::string::npos) at = found + part.size();
    }
    EXPECT_EQ(report.ExitCode(), c.exitCode) << text;
    // Every other check of the row's tree is good: each row shows its one problem.
    for (const doctor::Finding& other : report.Findings())
        if (other.Check != c.check &&
            std::find(c.alsoFound.begin(), c.alsoFound.end(), other.Check) == c.alsoFound.end()) {
            EXPECT_EQ(other.Level, Mark::Good) << text;
        }
}

const Case kCases[] = {
    {"AllWell",
     [](Tree&) {},
     "permission",
     Mark::Good,
     {"✓ permission: /dev/ttyUSB0 is root:dialout 0660, technik may read and write it"},
     0},
    {"NotInDialout",
     [](Tree& t) {
         t.system.SetUser(kUser, "technik", {kUser, kUsers}, {kUser, kUsers});
     },
     "permission",
     Mark::Problem,
     {"✗ permission: /dev/ttyUSB0 is root:dialout 0660 and technik is not in the group dialout",
      "→ sudo usermod -aG dialout \"$USER\", then log out and in again"},
     1},
    {"AddedButNotLoggedInAgain",
     [](Tree& t) {
         t.system.SetUser(kUser, "technik", {kUser, kUsers}, {kUser, kUsers, kDialout});
     },
     "permission",
     Mark::Problem,
     {"technik was added to dialout after this login began", "→ log out and in again",
      "newgrp dialout"},
     1},
    {"LatencyTimer16",
     [](Tree& t) { t.system.Write("/sys/class/tty/ttyUSB0/device/latency_timer", "16\n"); },
     "latency",
     Mark::Warning,
     {"! latency_timer: 16 ms", "→ echo 1 | sudo tee /sys/class/tty/ttyUSB0/device/latency_timer",
      "DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\"",
      "/etc/udev/rules.d/99-rq270-latency.rules"},
     1},
    {"ModemManagerClaims",
     [](Tree& t) { t.Process(301, "ModemManager", {}); },
     "modemmanager",
     Mark::Warning,
     {"! ModemManager: running", "ID_MM_CANDIDATE=1",
      "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"",
      "sudo udevadm control --reload"},
     1},
    {"ModemManagerToldToIgnore",
     [](Tree& t) {
         t.Process(301, "ModemManager", {});
         // The new record replaces the whole old one. The device is still a candidate in it, so
         // the row shows that the ignore mark outweighs ID_MM_CANDIDATE.
         t.system.Write("/run/udev/data/c188:0", "E:ID_MM_CANDIDATE=1\nE:ID_MM_DEVICE_IGNORE=1\n");
     },
     "modemmanager",
     Mark::Good,
     {"✓ ModemManager: running, leaves this device alone"},
     0},
    {"AnotherProgramHoldsIt",
     [](Tree& t) {
         // The port is the second file, descriptor 4, so a search that stopped at the first
         // descriptor would miss it.
         t.Process(4711, "minicom", {"/dev/null", "/dev/ttyUSB0"});
     },
     "holders",
     Mark::Problem,
     {"✗ other programs: minicom (4711) has it open", "→ close it (kill 4711"},
     1},
    {"HeldThroughItsById",
     [](Tree& t) {
         t.setup.PortMap = {"/opt/rq270/ports.map", false};
         // The map names the by-id link while the process holds /dev/ttyUSB0. The two match only
         // once the link is resolved.
         t.system.Write("/opt/rq270/ports.map", std::string("USB=") + kById + "\n");
         t.Process(4711, "cu", {"/dev/ttyUSB0"});
     },
     "holders",
     Mark::Problem,
     {"✗ other programs: cu (4711)"},
     1},
    {"Brltty",
     [](Tree& t) {
         t.Process(290, "brltty", {});
         t.system.Write("/run/udev/data/c188:0",
                        "E:ID_VENDOR_ID=1a86\nE:ID_MODEL_ID=7523\n"
                        "E:BRLTTY_BRAILLE_DRIVER=bm\n");
     },
     "brltty",
     Mark::Problem,
     {"✗ brltty: udev gives it this adapter (BRLTTY_BRAILLE_DRIVER=bm)",
      "→ sudo systemctl mask brltty-udev.service"},
     1},
    {"BrlttyTookTheDevice",
     [](Tree& t) {
         t.Process(290, "brltty", {});
         // No ttyUSB3 exists in the tree, so the device check fails along with brltty; that is why
         // the row lists "device" as also found.
         t.system.Write("/opt/rq270/ports.map", std::string("USB=/dev/ttyUSB3\n"));
     },
     "brltty",
     Mark::Problem,
     {"✗ brltty: running, and the device is missing"},
     1,
     {"device"}},
    {"MovedDeviceWithItsById",
     [](Tree& t) {
         // Replugged: the adapter came back as ttyUSB1; the map names the old number.
         t.system.Remove("/dev/ttyUSB0");
         // Minor 1 means that no udev record belongs to the device now, and the by-id name is the
         // one thing that still leads to it.
         t.system.SetDevice("/dev/ttyUSB1", Device(kDialout, 0660, 1));
         t.system.Link(kById, "../../ttyUSB1");
     },
     "device",
     Mark::Problem,
     {"✗ device: /dev/ttyUSB0 does not exist; the adapters present: ", kById, "(/dev/ttyUSB1)",
      std::string("→ put USB=") + kById + " into /opt/rq270/ports.map"},
     1},
    {"ByIdSuggested",
     [](Tree&) {},
     "by-id",
     Mark::Good,
     {std::string("✓ by-id name: ") + kById, std::string("USB=") + kById},
     0},
    {"SettingsFileNotTheOneEdited",
     [](Tree& t) { t.system.Write("/home/technik/.config/rq270/W_rq270.ini", "[Připojení]\r\n"); },
     "settings",
     Mark::Warning,
     {"! settings file: /opt/rq270/W_rq270.ini", "beside the program, whose folder is writable",
      "/home/technik/.config/rq270/W_rq270.ini is not read", "→ edit /opt/rq270/W_rq270.ini"},
     1},
    {"InstalledReadsTheSiteDefault",
     [](Tree& t) {
         t.setup.Settings.ProgramDirectory = "/usr/lib/rq270";
         t.setup.Settings.ProgramDirectoryWritable = false;
         t.setup.Settings.Installed = true;
         t.setup.Settings.SiteDefault = "/etc/rq270/W_rq270.ini";
         // An empty file will do, as the row is about which file is chosen. No settings file
         // exists in the home folder, so the site's default is the one read.
         t.system.Write("/etc/rq270/W_rq270.ini", "");
     },
     "settings",
     Mark::Good,
     {"✓ settings file: /etc/rq270/W_rq270.ini (the site's default",
      "changes go to /home/technik/.config/rq270/W_rq270.ini"},
     0},
    {"PseudoTerminalsOtherEnd",
     [](Tree& t) {
         FileInfo pty = Device(5, 0620, 5);
         pty.Uid = kUser;  // a pseudo-terminal belongs to whoever opened it
         t.system.SetDevice("/dev/pts/5", pty);
         t.system.SetUser(kUser, "technik", {kUser, 5}, {kUser, 5});
         t.system.Write("/opt/rq270/ports.map", std::string("USB=/dev/pts/5\n"));
         t.Process(900, "rq270-sim", {"/dev/ptmx", "/dev/pts/5"});
         // Descriptor 3 is /dev/ptmx, and tty-index 5 ties it to /dev/pts/5. This marks the
         // process as the other end, so it must not count as a foreign holder although it has
         // /dev/pts/5 open as well.
         t.system.Write("/proc/900/fdinfo/3", "pos:\t0\nflags:\t02\nmnt_id:\t25\ntty-index:\t5\n");
     },
     "holders",
     Mark::Good,
     {"✓ other programs: none; the other end of the pseudo-terminal is rq270-sim (900)"},
     0},
    {"PortMapLineBad",
     [](Tree& t) { t.system.Write("/opt/rq270/ports.map", std::string("USB: /dev/ttyUSB0\n")); },
     "port-map",
     Mark::Problem,
     {"✗ port map: line 1 of /opt/rq270/ports.map is no entry"},
     1},
    {"PortMapNamedButMissing",
     [](Tree& t) {
         t.setup.PortMap = {"/etc/rq270/none.map", true};
     },
     "port-map",
     Mark::Problem,
     {"✗ port map: RQ270_PORT_MAP names /etc/rq270/none.map, which cannot be read",
      "→ let RQ270_PORT_MAP name a text file"},
     1},
    {"IsaCardWithoutEntry",
     [](Tree& t) {
         t.setup.Data.Kind = ikIsaCard;
         // The address is printed in hexadecimal without a prefix, so 0x300 becomes the map key
         // "ISA 300". The tree's map has only a USB entry.
         t.setup.Data.IsaBaseAddress = 0x300;
     },
     "port-map",
     Mark::Problem,
     {"✗ port map: /opt/rq270/ports.map names no device for ISA 300, which has no default",
      "→ put a line ISA 300=/dev/... into /opt/rq270/ports.map"},
     1},
    {"LanWithoutRoute",
     [](Tree& t) {
         t.Lan("10.9.8.7");
         t.system.SetRoute(false, "Network is unreachable");
     },
     "route",
     Mark::Problem,
     {"✗ route: none to 10.9.8.7 (Network is unreachable)", "→ is the computer in the converter's"},
     1},
    {"LanAddressNoAddress",
     [](Tree& t) { t.Lan("converter.local"); },
     "address",
     Mark::Problem,
     {"✗ address: \"converter.local\" is no IPv4 address"},
     1},
};

INSTANTIATE_TEST_SUITE_P(Trees, DoctorSystem, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The row's name becomes part of the test's name, so gtest requires
                             // it to be unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

// The checks run in their order, and a serial link's device lines name what the link opens.
TEST(DoctorSystemOrder, TheChecksOfASerialLinkInTheirOrder) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    Tree tree(dir.Path());
    doctor::Report report;
    Runs(tree, report);
    std::vector<std::string> checks;
    for (const doctor::Finding& f : report.Findings()) checks.push_back(f.Check);
    // The whole list is compared, so a check that is added, dropped or moved has to be changed
    // here too.
    EXPECT_EQ(checks, (std::vector<std::string>{"settings", "link", "port-map", "device", "by-id",
                                                "permission", "holders", "modemmanager", "brltty",
                                                "driver", "latency", "low-latency"}));
    EXPECT_EQ(report.ExitCode(), 0) << doctor::ReportText(report);
}

}  // namespace
