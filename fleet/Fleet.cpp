#include "fleet/Fleet.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <ostream>
#include <sstream>

#include "drivers/PortMap.h"
#include "platform/NumberConversion.h"
#include "platform/ProgramDirectory.h"
#include "service/Errors.h"
#include "service/Interrupt.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"

namespace ctl {

const char* ResultWord(ModuleOutcome::Kind result) {
    switch (result) {
        case ModuleOutcome::Done:
            return Marked("done");
        case ModuleOutcome::Differs:
            return Marked("differs");
        case ModuleOutcome::Failed:
            return Marked("failed");
        case ModuleOutcome::Partly:
            return Marked("partly done");
        case ModuleOutcome::Interrupted:
            return Marked("interrupted");
        case ModuleOutcome::NotStarted:
            break;
    }
    return Marked("not started");
}

const char* ShownResult(ModuleOutcome::Kind result) {
    return Tr(ResultWord(result));
}

namespace {

ModuleOutcome RunOne(const InventoryModule& module, const ModuleTask& task) {
    ModuleOutcome outcome;
    outcome.Name = module.Name;
    outcome.Link = LinkKey(module);
    if (Interrupted()) return outcome;
    const auto start = std::chrono::steady_clock::now();
    TData data = module.Link;
    try {
        ModuleLink link(data);
        link.KeepStatsIn(outcome.Stats);
        link.Open(data.BaudRate, ReplyTimeoutMs(data, module.TimeoutMs.value_or(0)));
        outcome.Result = ModuleOutcome::Done;
        task(module, link, outcome);
    } catch (const Interruption& e) {
        outcome.Result = ModuleOutcome::Interrupted;
        outcome.Items.clear();
        outcome.Facts.clear();
        outcome.Detail = e.what();
    } catch (const std::exception& e) {
        outcome.Result = ModuleOutcome::Failed;
        outcome.Detail = e.what();
    }
    outcome.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

// A worker's outcomes go to the command's process as length-prefixed texts.
void PutText(std::string& out, const std::string& text) {
    out += std::to_string(text.size()) + ":" + text;
}

bool GetText(const std::string& in, std::size_t& at, std::string& text) {
    const std::size_t colon = in.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 9) return false;
    uint64_t size = 0;
    if (!platform::TryParseUnsigned(std::string_view(in).substr(at, colon - at), 999999999, size) ||
        in.size() - colon - 1 < size)
        return false;
    text = in.substr(colon + 1, size);
    at = colon + 1 + size;
    return true;
}

bool GetNumber(const std::string& in, std::size_t& at, uint32_t& number) {
    std::string text;
    uint64_t value = 0;
    if (!GetText(in, at, text) || !platform::TryParseUnsigned(text, UINT32_MAX, value))
        return false;
    number = static_cast<uint32_t>(value);
    return true;
}

std::string Encode(const ModuleOutcome& o) {
    std::string out;
    PutText(out, std::to_string(o.Result));
    PutText(out, std::to_string(static_cast<uint32_t>(o.Seconds * 1000)));
    PutText(out, o.Detail);
    PutText(out, o.Json);
    PutText(out, std::to_string(o.Items.size()));
    for (const std::string& item : o.Items) PutText(out, item);
    PutText(out, std::to_string(o.Facts.size()));
    for (const auto& [key, value] : o.Facts) {
        PutText(out, key);
        PutText(out, value);
    }
    PutText(out, o.Stats);
    return out;
}

bool Decode(const std::string& in, std::size_t& at, ModuleOutcome& o) {
    uint32_t result = 0;
    uint32_t millis = 0;
    uint32_t count = 0;
    if (!GetNumber(in, at, result) || result > ModuleOutcome::NotStarted ||
        !GetNumber(in, at, millis) || !GetText(in, at, o.Detail) || !GetText(in, at, o.Json) ||
        !GetNumber(in, at, count))
        return false;
    o.Result = static_cast<ModuleOutcome::Kind>(result);
    o.Seconds = millis / 1000.0;
    o.Items.assign(count, std::string());
    for (std::string& item : o.Items)
        if (!GetText(in, at, item)) return false;
    if (!GetNumber(in, at, count)) return false;
    o.Facts.assign(count, {});
    for (auto& [key, value] : o.Facts)
        if (!GetText(in, at, key) || !GetText(in, at, value)) return false;
    return GetText(in, at, o.Stats);
}

}  // namespace

// The port map the serial libraries beside this program will read.
drivers::PortMap PortMapInUse() {
    const char* named = std::getenv(drivers::kPortMapVariable);
    if (named != nullptr && named[0] != '\0') return drivers::PortMap::Load(named, true);
    return drivers::PortMap::Load(platform::ProgramDirectory() + drivers::kPortMapFileName);
}

// What the modules of one worker share: the serial device behind a COM port, card or USB
// converter as the port map gives it, its links followed (COM1 and the USB converter may be
// one adapter, a by-id link and its /dev/ttyUSB0 one device), or else the link itself.
std::string DeviceKey(const InventoryModule& m, const drivers::PortMap& map) {
    // A device the map cannot give fails in its worker, with the library's text.
    const std::string device = SerialDeviceOf(m.Link, map);
    return device.empty() ? LinkKey(m) : "serial " + device;
}

namespace {

// One worker process serving the modules of one link, and what it has sent so far.
struct Worker {
    pid_t Pid = -1;
    int Fd = -1;
    std::size_t Group = 0;
    std::vector<std::size_t> Modules;  // indices into the command's modules
    std::string Received;
    std::size_t Decoded = 0;  // modules whose outcome has come whole
    std::size_t At = 0;       // where in Received the next outcome begins
};

// Starts a worker for `group`; false (with the reason) when the system refuses.
bool StartWorker(const std::vector<InventoryModule>& modules, const std::vector<std::size_t>& group,
                 const ModuleTask& task, Worker& worker, std::string& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        for (const std::size_t k : group) {
            const std::string report = Encode(RunOne(modules[k], task));
            for (std::size_t sent = 0; sent < report.size();) {
                const ssize_t n = ::write(fds[1], report.data() + sent, report.size() - sent);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) ::_exit(1);
                sent += static_cast<std::size_t>(n);
            }
        }
        // Nothing of the command's own (its buffered output, its exit handlers) runs twice.
        ::_exit(0);
    }
    ::close(fds[1]);
    worker.Pid = pid;
    worker.Fd = fds[0];
    worker.Modules = group;
    return true;
}

// Reads what a worker has sent; true once it has ended.
bool Drain(Worker& worker) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(worker.Fd, buffer, sizeof buffer);
        if (n > 0) {
            worker.Received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        ::close(worker.Fd);
        int status = 0;
        while (::waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
        }
        return true;
    }
}

// Takes the outcomes that have come whole so far.
void TakeOutcomes(Worker& worker, std::vector<ModuleOutcome>& outcomes) {
    while (worker.Decoded < worker.Modules.size()) {
        std::size_t at = worker.At;
        ModuleOutcome o = outcomes[worker.Modules[worker.Decoded]];
        if (!Decode(worker.Received, at, o)) return;
        outcomes[worker.Modules[worker.Decoded]] = std::move(o);
        worker.At = at;
        ++worker.Decoded;
    }
}

// Once the worker has ended: a module it said nothing whole of failed.
void Collect(Worker& worker, std::vector<ModuleOutcome>& outcomes) {
    TakeOutcomes(worker, outcomes);
    for (std::size_t i = worker.Decoded; i < worker.Modules.size(); ++i) {
        ModuleOutcome& o = outcomes[worker.Modules[i]];
        o.Result = ModuleOutcome::Failed;
        o.Items.clear();
        o.Facts.clear();
        o.Detail =
            Format(Tr("the worker for %s ended without saying how this module went"), {o.Link});
    }
    worker.Decoded = worker.Modules.size();
}

// "N done", "N failed"... of a count of modules: in the summary's last line (`summary`) or a
// link's finished progress line, which says "differs" and "not started" as the table does.
std::string CountText(ModuleOutcome::Kind kind, std::size_t count, bool summary) {
    const unsigned long n = count;
    const char* pattern = nullptr;
    switch (kind) {
        case ModuleOutcome::Done:
            pattern = TrN("%s done", "%s done", n);
            break;
        case ModuleOutcome::Differs:
            pattern =
                summary ? TrN("%s differ", "%s differ", n) : TrN("%s differs", "%s differs", n);
            break;
        case ModuleOutcome::Failed:
            pattern = TrN("%s failed", "%s failed", n);
            break;
        case ModuleOutcome::Partly:
            pattern = TrN("%s partly done", "%s partly done", n);
            break;
        case ModuleOutcome::Interrupted:
            pattern = TrN("%s interrupted", "%s interrupted", n);
            break;
        case ModuleOutcome::NotStarted:
            pattern = summary
                          ? TrN("%s not started (interrupted)", "%s not started (interrupted)", n)
                          : TrN("%s not started", "%s not started", n);
            break;
    }
    return Format(pattern, {std::to_string(count)});
}

// A link's progress line: "RQ-1417 10.0.0.5:5000: 1 of 3 done, now press-b".
std::string GroupLine(const std::vector<InventoryModule>& modules,
                      const std::vector<std::size_t>& group,
                      const std::vector<ModuleOutcome>& outcomes, std::size_t done, bool running) {
    const std::string& link = outcomes[group.front()].Link;
    const std::string total = std::to_string(group.size());
    if (done < group.size() && running)
        return Format(Tr("%s: %s of %s done, now %s"),
                      {link, std::to_string(done), total, modules[group[done]].Name});
    if (done == 0)
        return Format(TrN("%s: waiting (%s module)", "%s: waiting (%s modules)", group.size()),
                      {link, total});
    std::size_t counts[ModuleOutcome::NotStarted + 1] = {};
    for (const std::size_t k : group) ++counts[outcomes[k].Result];
    std::string line = Format(Tr("%s: finished"), {link});
    const char* separator = ": ";
    for (int kind = ModuleOutcome::Done; kind <= ModuleOutcome::NotStarted; ++kind) {
        if (counts[kind] == 0) continue;
        line += separator + CountText(static_cast<ModuleOutcome::Kind>(kind), counts[kind], false);
        separator = ", ";
    }
    return line;
}

}  // namespace

std::vector<ModuleOutcome> RunOnModulesUnnamed(const std::vector<InventoryModule>& modules,
                                               const ModuleTask& task, unsigned jobs,
                                               FleetProgress& progress);

namespace {

// --stats: each module's block under its name, in the inventory's order, whichever link ended
// first.
void WriteStats(const std::vector<ModuleOutcome>& outcomes) {
    for (const ModuleOutcome& o : outcomes) {
        if (o.Stats.empty()) continue;
        if (o.Stats.front() == '{') {
            // One JSON object a line: the module's name goes in as its first member.
            JsonWriter name;
            name.BeginObject().String("module", o.Name).EndObject();
            const std::string named = name.Text();
            std::cerr << named.substr(0, named.size() - 1) << ", " << o.Stats.substr(1);
        } else {
            std::cerr << "[" << o.Name << "] " << o.Stats;
        }
    }
}

}  // namespace

std::vector<ModuleOutcome> RunOnModules(const std::vector<InventoryModule>& modules,
                                        const ModuleTask& task, unsigned jobs,
                                        FleetProgress& progress) {
    std::vector<ModuleOutcome> outcomes = RunOnModulesUnnamed(modules, task, jobs, progress);
    WriteStats(outcomes);
    return outcomes;
}

std::vector<ModuleOutcome> RunOnModulesUnnamed(const std::vector<InventoryModule>& modules,
                                               const ModuleTask& task, unsigned jobs,
                                               FleetProgress& progress) {
    std::vector<ModuleOutcome> outcomes(modules.size());
    std::vector<std::vector<std::size_t>> groups;  // by device, in the order of first appearance
    std::map<std::string, std::size_t> groupOf;
    const drivers::PortMap map = PortMapInUse();
    for (std::size_t k = 0; k < modules.size(); ++k) {
        outcomes[k].Name = modules[k].Name;
        outcomes[k].Link = LinkKey(modules[k]);
        const auto [at, added] = groupOf.emplace(DeviceKey(modules[k], map), groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back(k);
    }
    if (jobs == 0) jobs = static_cast<unsigned>(std::min<std::size_t>(groups.size(), kDefaultJobs));
    std::vector<std::string> waiting;
    for (const std::vector<std::size_t>& group : groups)
        waiting.push_back(GroupLine(modules, group, outcomes, 0, false));
    progress.Begin(std::move(waiting));
    // The lines go however the run ends.
    struct Ending {
        FleetProgress& Progress;
        ~Ending() { Progress.End(); }
    } ending{progress};
    // One link's modules served in this process.
    const auto serveHere = [&](std::size_t g) {
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
            progress.Set(g, GroupLine(modules, groups[g], outcomes, i, true));
            outcomes[groups[g][i]] = RunOne(modules[groups[g][i]], task);
        }
        progress.Set(g, GroupLine(modules, groups[g], outcomes, groups[g].size(), false));
    };
    if (jobs <= 1 || groups.size() <= 1) {
        for (std::size_t g = 0; g < groups.size(); ++g) serveHere(g);
        return outcomes;
    }
    // A worker starts as a copy of this process: what is buffered for the output must not be
    // written twice.
    std::cout.flush();
    std::fflush(nullptr);
    std::vector<Worker> active;
    std::deque<std::size_t> queued;  // links waiting for a worker, in order
    for (std::size_t g = 0; g < groups.size(); ++g) queued.push_back(g);
    std::size_t servedHere = 0;
    std::string refusal;  // why the system started no worker
    bool forwarded = false;
    while (!queued.empty() || !active.empty()) {
        while (active.size() < jobs && !queued.empty() && !Interrupted()) {
            const std::size_t next = queued.front();
            Worker worker;
            std::string error;
            if (StartWorker(modules, groups[next], task, worker, error)) {
                ::fcntl(worker.Fd, F_SETFL, O_NONBLOCK);
                worker.Group = next;
                progress.Set(next, GroupLine(modules, groups[next], outcomes, 0, true));
                active.push_back(std::move(worker));
                queued.pop_front();
                continue;
            }
            // Refused (a limit of processes or memory): the link waits until a worker has
            // ended and is tried again then. With none running there is none to wait for, and
            // this process serves the link itself.
            if (!active.empty()) break;
            refusal = error;
            queued.pop_front();
            ++servedHere;
            serveHere(next);
        }
        // After an interrupt no further link is started; those running stop after the request
        // under way. A signal sent to this process alone is passed on to them.
        if (Interrupted()) {
            queued.clear();
            if (!forwarded)
                for (const Worker& w : active) ::kill(w.Pid, SIGTERM);
            forwarded = true;
        }
        if (active.empty()) continue;
        std::vector<pollfd> fds;
        for (const Worker& w : active) fds.push_back({w.Fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 100);
        for (std::size_t i = active.size(); i-- > 0;) {
            Worker& w = active[i];
            if (fds[i].revents == 0) continue;
            const bool ended = Drain(w);
            if (ended)
                Collect(w, outcomes);
            else
                TakeOutcomes(w, outcomes);
            progress.Set(w.Group, GroupLine(modules, groups[w.Group], outcomes, w.Decoded, !ended));
            if (ended) active.erase(active.begin() + static_cast<long>(i));
        }
        progress.Tick();
    }
    if (servedHere > 0) {
        progress.End();
        std::cerr << Format(Tr("no worker process could be started (%s); this process served %s "
                               "of the %s links itself, one after another"),
                            {refusal, std::to_string(servedHere), std::to_string(groups.size())})
                  << "\n";
    }
    return outcomes;
}

namespace {

// `text` filled with spaces to `width` columns, after it or before it.
std::string PadRight(const std::string& text, std::size_t width) {
    const std::size_t used = Utf8Width(text);
    return used < width ? text + std::string(width - used, ' ') : text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
    const std::size_t used = Utf8Width(text);
    return used < width ? std::string(width - used, ' ') + text : text;
}

}  // namespace

int WriteSummary(std::ostream& out, const std::vector<ModuleOutcome>& outcomes, bool json,
                 const std::vector<std::string>& otherFailures) {
    std::size_t counts[ModuleOutcome::NotStarted + 1] = {};
    for (const ModuleOutcome& o : outcomes) ++counts[o.Result];
    // The user's interrupt counts however late it came: a command whose every module had
    // finished was still stopped before its end.
    const bool stoppedModules = counts[ModuleOutcome::Partly] + counts[ModuleOutcome::Interrupted] +
                                    counts[ModuleOutcome::NotStarted] >
                                0;
    const bool interrupted = Interrupted() || stoppedModules;
    const bool failed = counts[ModuleOutcome::Failed] + counts[ModuleOutcome::Differs] > 0 ||
                        !otherFailures.empty();
    const int exitCode = interrupted ? kExitInterrupted : failed ? kExitFailure : kExitOk;
    if (json) {
        JsonWriter w;
        w.BeginObject().Key("modules").BeginArray();
        for (const ModuleOutcome& o : outcomes) {
            w.BeginObject()
                .String("name", o.Name)
                .String("link", o.Link)
                .String("result", ResultWord(o.Result))
                .Fixed("seconds", o.Seconds, 2)
                .String("detail", Printable(o.Detail));
            if (!o.Json.empty()) w.Key("reading").Written(o.Json);
            if (o.Result == ModuleOutcome::Differs) {
                w.Key("items").BeginArray();
                for (const std::string& item : o.Items) w.String(item);
                w.EndArray();
            }
            w.EndObject();
        }
        w.EndArray();
        if (!otherFailures.empty()) {
            w.Key("failures").BeginArray();
            for (const std::string& failure : otherFailures) w.String(Printable(failure));
            w.EndArray();
        }
        w.Bool("interrupted", interrupted).Int("exit", exitCode).EndObject();
        out << w.Text() << "\n";
        return exitCode;
    }
    // Widths in characters, not bytes: a Czech heading or word takes fewer columns than bytes.
    const std::string heads[] = {Tr("MODULE"), Tr("LINK"), Tr("RESULT"), Tr("TIME"), Tr("DETAIL")};
    std::size_t nameWidth = std::max<std::size_t>(6, Utf8Width(heads[0]));
    std::size_t linkWidth = std::max<std::size_t>(4, Utf8Width(heads[1]));
    std::size_t resultWidth = Utf8Width(heads[2]);
    for (int kind = ModuleOutcome::Done; kind <= ModuleOutcome::NotStarted; ++kind)
        resultWidth =
            std::max(resultWidth, Utf8Width(ShownResult(static_cast<ModuleOutcome::Kind>(kind))));
    const std::size_t timeWidth = std::max<std::size_t>(7, Utf8Width(heads[3]));
    for (const ModuleOutcome& o : outcomes) {
        nameWidth = std::max(nameWidth, Utf8Width(o.Name));
        linkWidth = std::max(linkWidth, Utf8Width(o.Link));
    }
    out << PadRight(heads[0], nameWidth) << "  " << PadRight(heads[1], linkWidth) << "  "
        << PadRight(heads[2], resultWidth) << "  " << PadLeft(heads[3], timeWidth) << "  "
        << heads[4] << "\n";
    for (const ModuleOutcome& o : outcomes) {
        std::ostringstream time;
        time << std::fixed << std::setprecision(2) << o.Seconds << " s";
        out << PadRight(o.Name, nameWidth) << "  " << PadRight(o.Link, linkWidth) << "  "
            << PadRight(ShownResult(o.Result), resultWidth) << "  "
            << PadLeft(o.Result == ModuleOutcome::NotStarted ? "-" : time.str(), timeWidth);
        if (!o.Detail.empty()) out << "  " << Printable(o.Detail);
        out << "\n";
    }
    out << Format(TrN("%s module", "%s modules", outcomes.size()),
                  {std::to_string(outcomes.size())})
        << ": " << CountText(ModuleOutcome::Done, counts[ModuleOutcome::Done], true);
    for (int kind = ModuleOutcome::Differs; kind <= ModuleOutcome::NotStarted; ++kind)
        if (counts[kind] != 0)
            out << ", " << CountText(static_cast<ModuleOutcome::Kind>(kind), counts[kind], true);
    out << "\n";
    for (const std::string& failure : otherFailures)
        out << Format(Tr("failed: %s"), {Printable(failure)}) << "\n";
    if (interrupted && !stoppedModules)
        out << Tr("interrupted after the last module had finished; each module is as the table "
                  "says")
            << "\n";
    return exitCode;
}

}  // namespace ctl
