/*
 * Answers the doctor's questions about the computer (files, links, users and groups, serial flags,
 * routes) in two ways. Real asks the running Linux system through system calls. MadeSystem answers
 * from a folder that stands for the root directory, together with devices, users and a route held
 * in memory. Both share InfoOf and Sorted, so file details and listings take the same form, and
 * most failures come back as an empty or fallback value instead of an exception.
 */
#include "doctor/System.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/RegularFile.h"

namespace doctor {

namespace {

// /proc and /sys files are small; a cap well below the settings file's keeps a listing of
// every process cheap.
constexpr std::size_t kSystemFileCap = std::size_t{64} << 10;

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type,
// which CharDevice covers. Major and Minor come from st_rdev, the device a node stands for, not
// from the disk the node lies on.
FileInfo InfoOf(const struct stat& st) {
    FileInfo info;
    info.Exists = true;
    info.CharDevice = S_ISCHR(st.st_mode);
    info.Mode = st.st_mode & 07777;
    info.Uid = st.st_uid;
    info.Gid = st.st_gid;
    info.Major = major(st.st_rdev);
    info.Minor = minor(st.st_rdev);
    return info;
}

// Names only, without the folder. A folder that cannot be opened gives an empty list, and an error
// on the way ends the walk with the names read so far. The sort is needed because directory order
// is unspecified.
std::vector<std::string> Sorted(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Real : public System {
  public:
    FileInfo Stat(const std::string& path) const override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return {};
        return InfoOf(st);
    }
    std::optional<std::string> ReadFile(const std::string& path) const override {
        std::string bytes;
        std::string error;
        // The prefix test is on the text of the path: "/proc/1/comm" gets the small cap, a path
        // elsewhere the platform's usual one.
        const std::size_t cap = path.rfind("/proc/", 0) == 0 || path.rfind("/sys/", 0) == 0
                                    ? kSystemFileCap
                                    : platform::kMaxReadFileSize;
        if (platform::ReadRegularFile(path, bytes, error, cap) != platform::FileRead::Read)
            return std::nullopt;
        return bytes;
    }
    std::optional<std::string> ReadLink(const std::string& path) const override {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        // readlink cuts a long target without saying so and adds no terminating zero. A result
        // that fills the buffer may be cut, so it counts as a failure.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
        return std::string(target, static_cast<std::size_t>(n));
    }
    std::vector<std::string> List(const std::string& path) const override { return Sorted(path); }
    std::string Canonical(const std::string& path) const override {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::canonical(path, error);
        // A path that does not resolve comes back as given, so callers always have a name to work
        // with.
        return error ? path : resolved.string();
    }
    uint32_t Uid() const override { return ::getuid(); }
    std::string UserName() const override { return UserNameOf(::getuid()); }
    // The groups this process holds now. The effective group is put in by hand because getgroups
    // need not list it. The first call asks only for the count; if the second does not return that
    // same count, the effective group stands alone.
    std::set<uint32_t> LoginGroups() const override {
        std::set<uint32_t> groups = {static_cast<uint32_t>(::getegid())};
        const int n = ::getgroups(0, nullptr);
        std::vector<gid_t> list(static_cast<std::size_t>(std::max(n, 0)));
        if (n > 0 && ::getgroups(n, list.data()) == n) groups.insert(list.begin(), list.end());
        return groups;
    }
    // The groups the user database gives the account, which can differ from LoginGroups: after a
    // user is added to a group, it appears here at once, but in the process only after a new
    // login.
    std::set<uint32_t> AccountGroups() const override {
        const passwd* user = ::getpwuid(::getuid());
        if (user == nullptr) return LoginGroups();
        // Copied out because getpwuid returns static storage that a later lookup may overwrite.
        const std::string name = user->pw_name;
        const gid_t primary = user->pw_gid;
        int n = 64;
        std::vector<gid_t> list;
        for (int tries = 0; tries < 4; ++tries) {
            list.resize(static_cast<std::size_t>(n));
            // When the list is too short, getgrouplist returns -1 and sets n to the number needed,
            // so the next turn resizes to fit: an account in 100 groups fails at 64 and succeeds
            // at 100. The turns are limited in case the number keeps changing.
            if (::getgrouplist(name.c_str(), primary, list.data(), &n) >= 0) {
                list.resize(static_cast<std::size_t>(n));
                return {list.begin(), list.end()};
            }
        }
        return LoginGroups();
    }
    std::string GroupName(uint32_t gid) const override {
        const group* g = ::getgrgid(gid);
        return g != nullptr ? g->gr_name : std::to_string(gid);
    }
    // An id without an account comes back as its number in decimal, so a message still has
    // something to show.
    std::string UserNameOf(uint32_t uid) const override {
        const passwd* user = ::getpwuid(uid);
        return user != nullptr ? user->pw_name : std::to_string(uid);
    }
    pid_t OwnPid() const override { return ::getpid(); }
    // Three outcomes: the flag's value, or nothing when the device cannot be opened or its driver
    // does not answer TIOCGSERIAL.
    std::optional<bool> LowLatency(const std::string& device) const override {
        // Opened without waiting for a carrier and closed at once; the flags are only read.
        const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        serial_struct serial{};
        const bool known = ::ioctl(fd, TIOCGSERIAL, &serial) == 0;
        ::close(fd);
        if (!known) return std::nullopt;
        return (serial.flags & ASYNC_LOW_LATENCY) != 0;
    }
    // On success `via` is the local address the kernel would send from; on failure it is the
    // reason. An address that is not dotted IPv4, such as a host name, is refused before a socket
    // is made.
    bool Route(const std::string& address, std::string& via) const override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
            via = "not an IPv4 address";
            return false;
        }
        // Connecting a datagram socket sends nothing: the kernel only looks the route up.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            via = std::strerror(errno);
            return false;
        }
        const bool routed = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        if (!routed) {
            // Taken before close, which could overwrite errno.
            via = std::strerror(errno);
        } else {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            char text[INET_ADDRSTRLEN] = "";
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&from), &size) == 0)
                ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            via = text;
        }
        ::close(fd);
        return routed;
    }
};

}  // namespace

std::unique_ptr<System> RealSystem() {
    return std::make_unique<Real>();
}

// Paths are joined as root_ + "/dev/...", and Canonical compares with root_ + "/", so a slash at
// the end would spoil that comparison.
MadeSystem::MadeSystem(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// Keeps the details in memory and writes an empty file at the path, so a device can be made
// without the rights a real node needs. The file is what lets links resolve to it and listings
// show it.
void MadeSystem::SetDevice(const std::string& path, const FileInfo& info) {
    FileInfo device = info;
    device.Exists = true;
    device.CharDevice = true;
    devices_[path] = device;
    Write(path, "");
}

void MadeSystem::SetUser(uint32_t uid, const std::string& name, std::set<uint32_t> login,
                         std::set<uint32_t> account) {
    uid_ = uid;
    user_ = name;
    login_ = std::move(login);
    account_ = std::move(account);
}

void MadeSystem::Write(const std::string& path, const std::string& bytes) const {
    const std::filesystem::path file = root_ + path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

void MadeSystem::Link(const std::string& path, const std::string& target) const {
    const std::filesystem::path file = root_ + path;
    std::filesystem::create_directories(file.parent_path());
    std::error_code ignored;
    // create_symlink fails when the name exists, so an older file or link is removed first; that
    // there was none is no error.
    std::filesystem::remove(file, ignored);
    std::filesystem::create_symlink(target, file);
}

void MadeSystem::Remove(const std::string& path) {
    devices_.erase(path);
    std::error_code ignored;
    std::filesystem::remove(root_ + path, ignored);
}

// Resolves links inside the made root and takes the root off again. With root "/tmp/r", a by-id
// link to "../../ttyUSB0" resolves to "/tmp/r/dev/ttyUSB0" and gives "/dev/ttyUSB0". A link that
// leads outside the root, or to nothing, gives the path back unchanged.
std::string MadeSystem::Canonical(const std::string& path) const {
    std::error_code error;
    const std::string resolved = std::filesystem::canonical(root_ + path, error).string();
    if (error || resolved.rfind(root_ + "/", 0) != 0) return path;
    return resolved.substr(root_.size());
}

FileInfo MadeSystem::Stat(const std::string& path) const {
    // Devices are looked up by resolved path, so a by-id link gives the details of the device it
    // points to. The file must still exist as well, or the entry does not count.
    const std::string real = Canonical(path);
    const auto device = devices_.find(real);
    if (device != devices_.end() && std::filesystem::exists(root_ + real)) return device->second;
    struct stat st {};
    if (::stat((root_ + path).c_str(), &st) != 0) return {};
    FileInfo info = InfoOf(st);
    // The files on disk belong to whoever runs the program; the made user is put in their place.
    // The group stays the one on disk.
    info.Uid = uid_;
    return info;
}

std::optional<std::string> MadeSystem::ReadFile(const std::string& path) const {
    std::string bytes;
    std::string error;
    if (platform::ReadRegularFile(root_ + path, bytes, error) != platform::FileRead::Read)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> MadeSystem::ReadLink(const std::string& path) const {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(root_ + path, error);
    if (error) return std::nullopt;
    return target.string();
}

std::vector<std::string> MadeSystem::List(const std::string& path) const {
    return Sorted(root_ + path);
}

std::string MadeSystem::GroupName(uint32_t gid) const {
    const auto found = groups_.find(gid);
    return found != groups_.end() ? found->second : std::to_string(gid);
}

std::string MadeSystem::UserNameOf(uint32_t uid) const {
    // Tested first, so uid 0 is root even when the made user has that number.
    if (uid == 0) return "root";
    return uid == uid_ ? user_ : std::to_string(uid);
}

std::optional<bool> MadeSystem::LowLatency(const std::string& device) const {
    // Looked up by resolved path as in Stat; a device without an entry gives nothing, the same
    // answer as Real's for a driver that does not tell.
    const auto found = lowLatency_.find(Canonical(device));
    if (found == lowLatency_.end()) return std::nullopt;
    return found->second;
}

// The address plays no part: the same prepared answer holds for every destination.
bool MadeSystem::Route(const std::string&, std::string& via) const {
    via = via_;
    return route_;
}

}  // namespace doctor
