/*
 * Turns console input into actions on one simulated module and prints its state as text. Incoming
 * bytes are first cut into lines, with an unfinished line kept between calls. Each line is then
 * split into words, matched on command name and word count, and its arguments are parsed before
 * the model is touched. The summary text serves the show command here and, by its first line
 * alone, the bus's list of modules.
 */
#include "sim/Console.h"

#include <sstream>
#include <vector>

#include "platform/Cp1250.h"
#include "sim/AnalogInput.h"
#include "sim/TextNumbers.h"

namespace sim {

namespace {

// Also lists silent, answer, module and modules, which Bus::Console handles before a line gets to
// RunConsoleLine.
const char kConsoleHelp[] =
    "ain N VALUE   physical value of analog input N (volts, or amperes on a current range)\n"
    "ain N SHAPE:AMPLITUDE:PERIOD[:OFFSET]\n"
    "              input N follows a sine, ramp or noise between OFFSET-AMPLITUDE and\n"
    "              OFFSET+AMPLITUDE, PERIOD in seconds (e.g. ain 0 sine:5:20)\n"
    "din WORD      still digital inputs at the terminals, bit n = DIN n\n"
    "din-walk PERIOD   a bit walks over the din word, one input further every PERIOD s\n"
    "din-count PERIOD  the inputs count up in binary over the din word, every PERIOD s\n"
    "status WORD   set status register bits\n"
    "clear         clear the status register\n"
    "show          show the module's state\n"
    "restart       power cycle: new address and speed, outputs to their initial state\n"
    "silent        the module stops answering, as one switched off\n"
    "answer        the module answers again\n"
    "module ADDRESS   the module at ADDRESS takes the commands that follow (the first\n"
    "              until then)\n"
    "modules       the modules on the bus, * before the one chosen\n"
    "quit          end the program\n";

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// " (walk 0.5 s over 0x...)" while the digital inputs move by themselves.
std::string MotionText(const PhysicalInputs& inputs) {
    if (inputs.Motion() == DigitalMotion::None) return {};
    std::ostringstream s;
    s << " (" << (inputs.Motion() == DigitalMotion::Walk ? "walk " : "count ")
      << inputs.MotionPeriod() << " s over " << Hex32(inputs.DigitalWord()) << ")";
    return s.str();
}

}  // namespace

// The first line must stay a complete description of the module, since Bus::Console cuts the
// summary at the first line break for its list.
std::string ModuleSummary(const ModuleModel& model) {
    std::ostringstream s;
    // The address is widened to unsigned because a stream would print a uint8_t as a character.
    s << "address " << unsigned{model.BusAddress()} << ", " << model.BaudRate() << " Bd, \""
      << platform::Cp1250ToUtf8(model.Name()) << "\" version \""
      << platform::Cp1250ToUtf8(model.Version()) << "\"\n";
    for (int i = 0; i < kAnalogInputs; ++i) {
        const uint8_t config = model.ConfigByte(static_cast<uint8_t>(kAinConfigAddress + i));
        const AnalogSignal signal = model.Inputs().AnalogSignalOf(i);
        s << "AIN" << i << " " << model.AnalogInput(i);
        if (signal.Shape != SignalShape::Constant) s << " " << AnalogSignalText(signal);
        // The low four bits are the range code and bit 4 selects percent, so a byte of 0x12 prints
        // as "range 2, %".
        s << " (range " << (config & 0x0F) << ((config & 0x10) != 0 ? ", %" : "") << ")\n";
    }
    s << "DIN " << Hex32(model.DigitalInputs()) << MotionText(model.Inputs()) << ", DOUT "
      << Hex32(model.DigitalOutputs()) << " (written " << Hex32(model.OutputWord()) << "), status "
      << Hex32(model.StatusRegister()) << "\n";
    // The inner loop always prints 16 bytes, so the memory size has to be a multiple of 16; 64
    // bytes give rows 0, 16, 32 and 48.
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

// Bytes may arrive cut anywhere: "sho" returns nothing, then "w\nqu" returns "show" and keeps "qu"
// for the next call.
std::vector<ConsoleLines::Line> ConsoleLines::Feed(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        // Checked before appending, so the kept text never grows past kMaxLine, and a line of
        // exactly that length still passes. A longer one is reported once, as an empty entry
        // flagged true, as soon as it overflows; the rest is skipped up to its line break.
        if (!dropping_ && pending_.size() + part.size() > kMaxLine) {
            lines.push_back({std::string(), true});
            pending_.clear();
            dropping_ = true;
        }
        if (!dropping_) pending_.append(part);
        // Without a line break the tail stays pending, and dropping_ also carries over to the next
        // call.
        if (end == std::string_view::npos) break;
        if (!dropping_) lines.push_back({std::move(pending_), false});
        // The text may just have been moved out, so clearing gives the next line a known empty
        // start.
        pending_.clear();
        dropping_ = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

// Arguments are parsed into locals and applied only when all are valid, so a rejected line leaves
// the model as it was. A blank line counts as done and prints nothing.
ConsoleResult RunConsoleLine(const std::string& line, ModuleModel& model, std::FILE* out) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return ConsoleResult::Done;
    const std::string& command = words[0];
    uint32_t number = 0;
    double value = 0;
    bool ok = true;
    AnalogSignal signal;
    DigitalMotion motion = DigitalMotion::None;
    if (command == "ain" && words.size() == 3) {
        // The limit is the highest input index, so the number is a valid index before it is used.
        ok = ParseUnsigned(words[1], kAnalogInputs - 1, number) &&
             ParseAnalogSignal(words[2], signal);
        if (ok) model.SetAnalogInput(static_cast<int>(number), signal);
    } else if (command == "din" && words.size() == 2) {
        ok = ParseUnsigned(words[1], 0xFFFFFFFF, number);
        if (ok) model.SetDigitalInputs(number);
    } else if (command.rfind("din-", 0) == 0 && words.size() == 2 &&
               ParseDigitalMotion(command.substr(4), motion)) {
        // An unknown word after "din-" fails the condition above and falls through to the error
        // branch, so only a bad period is refused here.
        ok = ParseSignalPeriod(words[1], value);
        if (ok) model.Inputs().SetDigitalMotion(motion, value);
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
        // Reached by unknown commands and by known ones with the wrong number of words, such as
        // "show 1".
        ok = false;
    }
    if (!ok) std::fprintf(out, "? %s (try help)\n", line.c_str());
    // Flushed after each command so that a reader on a pipe sees the answer at once.
    std::fflush(out);
    return ok ? ConsoleResult::Done : ConsoleResult::Error;
}

}  // namespace sim
