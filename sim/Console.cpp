#include "sim/Console.h"

#include <sstream>
#include <vector>

#include "platform/Cp1250.h"
#include "sim/AnalogInput.h"
#include "sim/TextNumbers.h"

namespace sim {

namespace {

const char kConsoleHelp[] =
    "ain N VALUE   physical value of analog input N (volts, or amperes on a current range)\n"
    "din WORD      digital inputs at the terminals, bit n = DIN n\n"
    "status WORD   set status register bits\n"
    "clear         clear the status register\n"
    "show          show the module's state\n"
    "restart       power cycle: new address and speed, outputs to their initial state\n"
    "quit          end the program\n";

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

std::string ModuleSummary(const ModuleModel& model) {
    std::ostringstream s;
    s << "address " << unsigned{model.BusAddress()} << ", " << model.BaudRate() << " Bd, \""
      << platform::Cp1250ToUtf8(model.Name()) << "\" version \""
      << platform::Cp1250ToUtf8(model.Version()) << "\"\n";
    for (int i = 0; i < kAnalogInputs; ++i) {
        const uint8_t config = model.ConfigByte(static_cast<uint8_t>(kCfgAinConfig + i));
        s << "AIN" << i << " " << model.AnalogInput(i) << " (range " << (config & 0x0F)
          << ((config & 0x10) != 0 ? ", %" : "") << ")\n";
    }
    s << "DIN " << Hex32(model.DigitalInputs()) << ", DOUT " << Hex32(model.DigitalOutputs())
      << " (written " << Hex32(model.OutputWord()) << "), status " << Hex32(model.StatusRegister())
      << "\n";
    for (int row = 0; row < kConfigMemorySize; row += 16) {
        char text[8];
        std::snprintf(text, sizeof text, "%2d:", row);
        s << text;
        for (int a = row; a < row + 16; ++a) {
            std::snprintf(text, sizeof text, " %02X", model.ConfigByte(static_cast<uint8_t>(a)));
            s << text;
        }
        s << "\n";
    }
    return s.str();
}

ConsoleResult RunConsoleLine(const std::string& line, ModuleModel& model, std::FILE* out) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return ConsoleResult::Done;
    const std::string& command = words[0];
    uint32_t number = 0;
    double value = 0;
    bool ok = true;
    if (command == "ain" && words.size() == 3) {
        ok = ParseUnsigned(words[1], kAnalogInputs - 1, number) && ParseDecimal(words[2], value);
        if (ok) model.SetAnalogInput(static_cast<int>(number), value);
    } else if (command == "din" && words.size() == 2) {
        ok = ParseUnsigned(words[1], 0xFFFFFFFF, number);
        if (ok) model.SetDigitalInputs(number);
    } else if (command == "status" && words.size() == 2) {
        ok = ParseUnsigned(words[1], 0xFFFFFFFF, number);
        if (ok) model.SetStatusBits(number);
    } else if (command == "clear" && words.size() == 1) {
        model.ClearStatusRegister();
    } else if (command == "show" && words.size() == 1) {
        std::fputs(ModuleSummary(model).c_str(), out);
    } else if (command == "restart" && words.size() == 1) {
        model.Restart();
    } else if (command == "help" && words.size() == 1) {
        std::fputs(kConsoleHelp, out);
    } else if (command == "quit" && words.size() == 1) {
        return ConsoleResult::Quit;
    } else {
        ok = false;
    }
    if (!ok) std::fprintf(out, "? %s (try help)\n", line.c_str());
    std::fflush(out);
    return ok ? ConsoleResult::Done : ConsoleResult::Error;
}

}  // namespace sim
