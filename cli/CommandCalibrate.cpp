// calibrate N voltage|current VALUE: the calibration of the window in one go.
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

#include "cli/Commands.h"
#include "cli/Errors.h"
#include "cli/Json.h"
#include "cli/ModuleLink.h"
#include "link/Calibration.h"
#include "link/Txxx417.h"

namespace ctl {

namespace {

// Writes and verifies one byte of the calibration; throws Failure naming it.
void WriteVerified(ModuleLink& link, uint8_t address, uint8_t value) {
    uint8_t result = 0;
    uint8_t readBack = 0;
    switch (WriteAndVerify(link.Target(), address, value, result, readBack)) {
        case VerifyOutcome::Done:
            return;
        case VerifyOutcome::Failed:
            link.Fail("writing " + ItemName(address) + " failed", result);
        case VerifyOutcome::Mismatch:
            throw Failure("verification failed at " + ItemName(address) + ": wrote " +
                          std::to_string(value) + ", the module read back " +
                          std::to_string(readBack));
    }
}

std::string Number(double value) {
    std::ostringstream text;
    text << std::setprecision(6) << value;
    return text.str();
}

}  // namespace

int RunCalibrate(Context& context, const Words& words) {
    const CommandArguments args("calibrate", words, {}, {});
    args.ExpectOperands(3, 3, "N voltage|current VALUE");
    const auto input = static_cast<uint8_t>(
        ParseNumber(args.Operands()[0], 0, kAinInputCount - 1, "N (the input)"));
    const std::string& kindText = args.Operands()[1];
    if (kindText != "voltage" && kindText != "current")
        throw UsageError("calibrate: \"" + kindText + "\" is not voltage or current");
    const RangeKind kind = kindText == "voltage" ? RangeKind::Voltage : RangeKind::Current;
    const char* unit = kind == RangeKind::Voltage ? "V" : "mA";
    const double entered = ParseDecimal(args.Operands()[2], "VALUE");
    if (!EnteredValueAccepted(kind, entered)) {
        throw UsageError("calibrate: VALUE must be " + Number(kMinEnteredValue) + "-" +
                         Number(MaxEnteredValue(kind)) + " " + unit + " (apply " +
                         (kind == RangeKind::Voltage ? "9-10 V" : "18-20 mA") + " to the input)");
    }

    ModuleLink link(context.Data);
    OpenLink(context, link);
    for (const CalibrationWrite& write : CalibrationStartWrites(input, kind))
        WriteVerified(link, write.Address, write.Value);
    std::this_thread::sleep_for(kCalibrationSettleTime);
    std::array<uint8_t, 5> b{};
    const uint8_t result = link.Request(context.Data.ModuleAddress, ReadChannel, input, b);
    if (result != kResultOk) link.Fail("cannot measure AIN" + std::to_string(input), result);
    const double measured = ReadingInEnteredUnit(kind, DecodeValue(b[1], b[2], b[3], b[4]));
    const std::optional<double> ratio = CalibrationRatio(entered, measured);
    if (!ratio) {
        throw Failure("AIN" + std::to_string(input) + " measures " + Number(measured) + " " + unit +
                      " against the entered " + Number(entered) + " " + unit +
                      ": more than 12 % apart, check the input's wiring and calibrate again "
                      "(the input's constant is left at 0)");
    }
    const uint8_t constant = CalibrationConstantByte(*ratio);
    const uint8_t address = CalibrationConstantAddress(input, kind);
    WriteVerified(link, address, constant);

    const std::string key = "cal." + std::to_string(input) + "." + kindText;
    const int value = CalibrationConstantValue(constant);
    if (context.Line.Json) {
        context.Out << "{\"key\": " << JsonString(key) << ", \"constant\": " << value
                    << ", \"address\": " << int(address) << ", \"entered\": " << Number(entered)
                    << ", \"measured\": " << Number(measured) << ", \"unit\": " << JsonString(unit)
                    << "}\n";
    } else {
        context.Out << key << " = " << value << " (configuration address " << int(address)
                    << "), entered " << Number(entered) << " " << unit << ", measured "
                    << Number(measured) << " " << unit << "; AIN" << int(input) << " is set to "
                    << (kind == RangeKind::Voltage ? "10V" : "0-20mA") << ", unit V,mA\n";
    }
    return kExitOk;
}

}  // namespace ctl
