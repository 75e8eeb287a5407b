#pragma once
// The places of the system the doctor reads: the device files, /proc, /sys, /run/udev, the
// user and their groups, a route. The real system answers from the running machine; a made
// system answers from a folder that stands for its root and from what a test tells it, so
// that every problem the doctor names can be set up without the hardware or root.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace doctor {

struct FileInfo {
    bool Exists = false;
    bool CharDevice = false;
    uint32_t Mode = 0;  // the permission bits
    uint32_t Uid = 0;
    uint32_t Gid = 0;
    unsigned Major = 0;
    unsigned Minor = 0;
};

class System {
  public:
    virtual ~System() = default;
    // `path` followed through its links.
    virtual FileInfo Stat(const std::string& path) const = 0;
    // A small regular file whole; nullopt when it is missing or cannot be read.
    virtual std::optional<std::string> ReadFile(const std::string& path) const = 0;
    // What the symbolic link `path` holds; nullopt when it is none.
    virtual std::optional<std::string> ReadLink(const std::string& path) const = 0;
    // The names in the folder `path`, sorted; none when it is missing.
    virtual std::vector<std::string> List(const std::string& path) const = 0;
    // `path` with every link resolved; `path` itself when it cannot be.
    virtual std::string Canonical(const std::string& path) const = 0;

    virtual uint32_t Uid() const = 0;
    virtual std::string UserName() const = 0;
    // The groups of this login (the process's), and those the group database gives the user
    // now: a group added since the login is only in the second.
    virtual std::set<uint32_t> LoginGroups() const = 0;
    virtual std::set<uint32_t> AccountGroups() const = 0;
    virtual std::string GroupName(uint32_t gid) const = 0;
    virtual std::string UserNameOf(uint32_t uid) const = 0;
    virtual pid_t OwnPid() const = 0;
    // The driver's low_latency flag of the serial device; nullopt when it does not say.
    virtual std::optional<bool> LowLatency(const std::string& device) const = 0;
    // Whether the kernel has a route to the IPv4 address; `via` the local address it would
    // send from, or the system's reason.
    virtual bool Route(const std::string& address, std::string& via) const = 0;
};

// The running machine.
std::unique_ptr<System> RealSystem();

// A system made in the folder `root`: the file `root + path` stands for `path` (its links
// relative, as udev makes them), and what a folder cannot hold (device numbers, owners, the
// user) is told to it.
class MadeSystem : public System {
  public:
    explicit MadeSystem(std::string root);
    // A device file: made as an empty file under the root, with its owner, mode and numbers.
    void SetDevice(const std::string& path, const FileInfo& info);
    void SetUser(uint32_t uid, const std::string& name, std::set<uint32_t> login,
                 std::set<uint32_t> account);
    void SetGroup(uint32_t gid, const std::string& name) { groups_[gid] = name; }
    void SetLowLatency(const std::string& device, bool on) { lowLatency_[device] = on; }
    void SetRoute(bool route, std::string via) {
        route_ = route;
        via_ = std::move(via);
    }
    // A file or link under the root.
    void Write(const std::string& path, const std::string& bytes) const;
    void Link(const std::string& path, const std::string& target) const;
    // A file, link or device gone (an adapter unplugged).
    void Remove(const std::string& path);

    FileInfo Stat(const std::string& path) const override;
    std::optional<std::string> ReadFile(const std::string& path) const override;
    std::optional<std::string> ReadLink(const std::string& path) const override;
    std::vector<std::string> List(const std::string& path) const override;
    std::string Canonical(const std::string& path) const override;
    uint32_t Uid() const override { return uid_; }
    std::string UserName() const override { return user_; }
    std::set<uint32_t> LoginGroups() const override { return login_; }
    std::set<uint32_t> AccountGroups() const override { return account_; }
    std::string GroupName(uint32_t gid) const override;
    std::string UserNameOf(uint32_t uid) const override;
    pid_t OwnPid() const override { return 1; }
    std::optional<bool> LowLatency(const std::string& device) const override;
    bool Route(const std::string& address, std::string& via) const override;

  private:
    std::string root_;
    std::map<std::string, FileInfo> devices_;
    std::map<uint32_t, std::string> groups_;
    std::map<std::string, bool> lowLatency_;
    uint32_t uid_ = 1000;
    std::string user_ = "technik";
    std::set<uint32_t> login_;
    std::set<uint32_t> account_;
    bool route_ = true;
    std::string via_ = "127.0.0.1";
};

}  // namespace doctor
