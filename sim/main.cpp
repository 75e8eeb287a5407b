// rq270-sim: a virtual RQ-270 module on UDP and/or a pseudo-terminal.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/MessageCatalogue.h"
#include "platform/Version.h"
#include "sim/Bus.h"
#include "sim/ConfigFile.h"
#include "sim/DatagramTransport.h"
#include "sim/EventLoop.h"
#include "sim/ModuleModel.h"
#include "sim/PtyTransport.h"
#include "sim/Server.h"
#include "sim/SimOptions.h"
#include "sim/TrafficLog.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "rq270-sim: %s\n", message.c_str());
    return 1;
}

// The configuration memory at power-on: the file's (or the factory's, at `busBaudCode` when
// given), then the address and speed of the command line.
bool PrepareConfig(const sim::ModuleOptions& options, std::optional<uint8_t> busBaudCode,
                   sim::ModuleModel& model, std::string& error) {
    sim::ConfigImage memory = sim::ModuleModel::FactoryConfig();
    if (busBaudCode) memory[kBaudCodeAddress] = *busBaudCode;
    bool save = false;
    if (!options.ConfigFile.empty()) {
        const sim::ConfigLoad load = sim::LoadConfigFile(options.ConfigFile, memory, error);
        if (load == sim::ConfigLoad::Invalid) return false;
        save = load == sim::ConfigLoad::Missing;
    }
    if (options.Address && memory[kModuleAddressAddress] != *options.Address) {
        memory[kModuleAddressAddress] = *options.Address;
        save = true;
    }
    if (options.BaudCode && memory[kBaudCodeAddress] != *options.BaudCode) {
        memory[kBaudCodeAddress] = *options.BaudCode;
        save = true;
    }
    if (save && !options.ConfigFile.empty() &&
        !sim::SaveConfigFile(options.ConfigFile, memory, error)) {
        return false;
    }
    model.SetConfigMemory(memory);
    model.Restart();
    return true;
}

void SetInputs(const sim::ModuleOptions& options, sim::ModuleModel& model) {
    if (options.ModuleName || options.ModuleVersion) {
        model.SetIdentity(
            options.ModuleName ? platform::Utf8ToCp1250(*options.ModuleName) : model.Name(),
            options.ModuleVersion ? platform::Utf8ToCp1250(*options.ModuleVersion)
                                  : model.Version());
    }
    for (const uint8_t address : options.AlsoAddresses) model.AlsoAnswer(address);
    for (const auto& [input, value] : options.AnalogInputs) model.SetAnalogInput(input, value);
    if (options.DigitalInputs) model.SetDigitalInputs(*options.DigitalInputs);
    if (options.DinMotion != sim::DigitalMotion::None)
        model.Inputs().SetDigitalMotion(options.DinMotion, options.DinPeriod);
    if (options.Status) model.SetStatusBits(*options.Status);
}

}  // namespace

int main(int argc, char** argv) {
    // The help and the usage errors in the user's language where a catalogue has it; numbers
    // keep the C locale's point (the console and the log are read by scripts).
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    platform::UseMessageCatalogue("rq270-sim");
    sim::SimOptions options;
    std::string error;
    if (!sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "rq270-sim: %s\n%s", error.c_str(),
                     platform::Tr("Try rq270-sim --help.\n"));
        return 2;
    }
    if (options.Help) {
        std::fputs(sim::HelpText(), stdout);
        return 0;
    }
    if (options.ShowVersion) {
        std::printf("rq270-sim %s\n", platform::kVersion);
        return 0;
    }

    sim::TrafficLog log;
    sim::Bus bus(log);
    // The first module, then those put on the bus beside it, new ones at its speed.
    std::vector<const sim::ModuleOptions*> modules = {&options};
    for (const sim::ModuleOptions& further : options.Modules) modules.push_back(&further);
    std::optional<uint8_t> busBaudCode;
    for (const sim::ModuleOptions* module : modules) {
        auto model = std::make_unique<sim::ModuleModel>();
        if (!PrepareConfig(*module, busBaudCode, *model, error)) return Fail(error);
        SetInputs(*module, *model);
        if (!busBaudCode) busBaudCode = model->ConfigByte(kBaudCodeAddress);
        bus.Add(std::move(model), module->Faults, module->ConfigFile).SetSilent(module->Silent);
    }
    if (!bus.OneModuleAnAddress(error)) return Fail(error);

    if (!log.Open(options.LogFile, error)) return Fail(error);
    if (!sim::EventLoop::InstallSignalHandlers(error)) return Fail(error);

    std::unique_ptr<sim::DatagramTransport> udp;
    if (options.ServesUdp()) {
        udp = std::make_unique<sim::DatagramTransport>();
        if (!udp->Open(options.BindAddress, options.UdpPort.value_or(sim::kDefaultUdpPort),
                       error)) {
            return Fail(error);
        }
    }
    std::unique_ptr<sim::PtyTransport> pty;
    if (options.Pty) {
        pty = std::make_unique<sim::PtyTransport>();
        if (!pty->Open(bus.Module(0).Model().BaudRate(), options.PtyLink, error))
            return Fail(error);
    }

    std::string ready = "ready";
    if (udp) ready += " udp=" + udp->Address() + ":" + std::to_string(udp->Port());
    if (pty) ready += " pty=" + pty->Path();
    std::printf("%s\n", ready.c_str());
    std::fflush(stdout);

    // A terminal is read only by its foreground job: started in the background ("&"),
    // the program leaves what is typed there to the shell.
    const bool console =
        options.Console || (isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp());
    sim::EventLoop loop(bus, udp.get(), pty.get(), console);
    loop.SetWireTime(std::chrono::milliseconds(options.TurnaroundMs), options.WireTimeOnPty(),
                     options.WireTimeOnUdp());
    return loop.Run();
}
