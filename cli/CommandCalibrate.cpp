// calibrate N voltage|current VALUE: the calibration of the window in one go.
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

#include "cli/Commands.h"
#include "cli/Terminal.h"
#include "link/Calibration.h"
#include "link/Txxx417.h"
#include "platform/NumberConversion.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"

namespace ctl {

namespace {

// Writes and verifies one byte of the calibration; empty when done, otherwise what failed.
std::string TryWriteVerified(ModuleLink& link, uint8_t address, uint8_t value) {
    uint8_t result = 0;
    uint8_t readBack = 0;
    switch (rqlink::WriteAndVerify(link.Target(), address, value, result, readBack)) {
        case rqlink::VerifyOutcome::Done:
            return std::string();
        case rqlink::VerifyOutcome::Failed:
            return Format(Tr("writing %s failed: %s"),
                          {ItemName(address), link.ResultText(result)});
        case rqlink::VerifyOutcome::Mismatch:
            // Leaves the switch for the return below, which names both the written and the read
            // value.
            break;
    }
    return Format(Tr("verification failed at %s: wrote %s, the module read back %s"),
                  {ItemName(address), std::to_string(value), std::to_string(readBack)});
}

// Throws where TryWriteVerified returns text, so the calibration stops at its first failed byte
// and lands in the catch that puts the settings back. PutBack uses TryWriteVerified directly,
// because it must carry on after a failure.
void WriteVerified(ModuleLink& link, uint8_t address, uint8_t value) {
    const std::string failed = TryWriteVerified(link, address, value);
    if (!failed.empty()) throw Failure(failed);
}

// A value as the user reads it: the decimal separator of the locale, as the windows show it.
std::string Number(double value) {
    std::ostringstream text;
    // Six significant digits: 9.8765432 is shown as 9.87654, or 9,87654 where the separator is a
    // comma.
    text << std::setprecision(6) << value;
    std::string shown = text.str();
    std::replace(shown.begin(), shown.end(), '.', platform::LocaleDecimalSeparator());
    return shown;
}

// "ain.2.range = 4-20mA, ain.2.unit = %": the settings that live in the byte at `address`
// when it holds `value`.
std::string SettingsIn(uint8_t address, uint8_t value) {
    // Only the one byte is filled in; the rest of the image is zero and must not be shown as if it
    // had been read.
    rqlink::ConfigImage image{};
    image.at(address) = value;
    std::string text;
    for (const rqlink::ConfigSetting& setting : rqlink::ConfigSettings()) {
        const std::vector<uint8_t> at = rqlink::SettingAddresses(setting);
        // A setting spread over several bytes would be rendered partly from those zeros, so only
        // settings that live in this byte alone are listed.
        if (at.size() != 1 || at.front() != address) continue;
        text +=
            (text.empty() ? "" : ", ") + setting.Key + " = " + rqlink::SettingText(setting, image);
    }
    return text;
}

// A byte the calibration overwrites, with the value it had before.
struct SavedByte {
    uint8_t Address = 0;
    uint8_t Value = 0;
};

// Writes back what the calibration overwrote, each byte verified, and says how that went;
// what could not be put back is named with its address and value, for the user to set.
std::string PutBack(ModuleLink& link, const std::vector<SavedByte>& saved) {
    std::string done;
    std::string failed;
    std::string byHand;
    // A byte that fails does not end the loop: the remaining bytes are still tried, and each ends
    // up in either done or failed.
    for (const SavedByte& b : saved) {
        const std::string why = TryWriteVerified(link, b.Address, b.Value);
        if (why.empty()) {
            done += (done.empty() ? "" : ", ") + SettingsIn(b.Address, b.Value);
        } else {
            failed += (failed.empty() ? "" : ", ") + ItemName(b.Address) + " = " +
                      std::to_string(b.Value) + " (" + why + ")";
            // Collects arguments for the command in the message: address 12 with value 5 adds "
            // mem.12=5". The leading space separates it from "config set" or from the argument
            // before it.
            byHand += " mem." + std::to_string(b.Address) + "=" + std::to_string(b.Value);
        }
    }
    if (failed.empty())
        return Format(Tr("the input's previous settings are put back, written and verified: %s"),
                      {done});
    return (done.empty() ? std::string() : Format(Tr("put back %s; "), {done})) +
           Format(Tr("could not put back %s; set by hand: rq270ctl config set%s"),
                  {failed, byHand});
}

}  // namespace

int RunCalibrate(Context& context, const Words& words) {
    const CommandArguments args("calibrate", words);
    args.ExpectOperands(3, 3, Marked("N voltage|current VALUE"));
    const auto input = static_cast<uint8_t>(
        ParseNumber(args.Operands()[0], 0, rqlink::kAinInputCount - 1, Marked("N (the input)")));
    const std::string& kindText = args.Operands()[1];
    if (kindText != "voltage" && kindText != "current")
        throw UsageError(Format(Tr("calibrate: \"%s\" is not voltage or current"), {kindText}));
    const rqlink::RangeKind kind =
        kindText == "voltage" ? rqlink::RangeKind::Voltage : rqlink::RangeKind::Current;
    const char* unit = kind == rqlink::RangeKind::Voltage ? "V" : "mA";
    const double entered = ParseDecimal(args.Operands()[2], "VALUE");
    // Refused here, before the lock is taken and the link opened, so a bad VALUE never reaches the
    // module.
    if (!rqlink::EnteredValueAccepted(kind, entered)) {
        throw UsageError(
            Format(Tr("calibrate: VALUE must be %s-%s %s (apply %s to the input)"),
                   {Number(rqlink::kMinEnteredValue), Number(rqlink::MaxEnteredValue(kind)), unit,
                    kind == rqlink::RangeKind::Voltage ? "9-10 V" : "18-20 mA"}));
    }
    const std::string name = "AIN" + std::to_string(input);
    const std::chrono::milliseconds wait = LockWait(args);

    ProtectWrites();
    ModuleWrite write(context.Data, "rq270ctl", "calibrate");
    // Taken before the link is opened, so the old settings saved below are read with the lock
    // already held.
    write.Lock(wait);
    ModuleLink link(context.Data);
    OpenLink(context, link);
    // What the start overwrites (the input's range and its constant) is read first, so that a
    // calibration that does not finish can put it back.
    const std::array<rqlink::CalibrationWrite, 2> start =
        rqlink::CalibrationStartWrites(input, kind);
    std::vector<SavedByte> saved;
    for (const rqlink::CalibrationWrite& write : start) {
        SavedByte b;
        b.Address = write.Address;
        const uint8_t result = link.ReadConfigByte(b.Address, b.Value);
        // Outside the try block on purpose: nothing has been written yet, so there is nothing to
        // put back and no write to record.
        if (result != kResultOk)
            link.Fail(Format(Tr("cannot read %s (nothing was written)"), {ItemName(b.Address)}),
                      result);
        saved.push_back(b);
    }
    // Called between the steps inside the try block, where the Interruption it throws leads to
    // PutBack. It is not called between a byte's write and its verification.
    const auto stopIfInterrupted = [&] {
        if (Interrupted())
            throw Interruption(Format(Tr("interrupted while %s was being calibrated"), {name}));
    };
    // The last point at which an interrupt can end the command without touching the input.
    if (Interrupted())
        throw Interruption(
            Format(Tr("interrupted before anything was written; %s is unchanged"), {name}));

    const uint8_t address = rqlink::CalibrationConstantAddress(input, kind);
    uint8_t constant = 0;
    double measured = 0;
    // The log of writes: the input's settings before, and as the calibration leaves them.
    rqlink::ConfigImage before{};
    // Both images are zero except at the addresses in `written`, so ConfigItems is handed that
    // list along with them.
    rqlink::ConfigImage after{};
    std::vector<uint8_t> written;
    for (const SavedByte& b : saved) {
        before.at(b.Address) = b.Value;
        written.push_back(b.Address);
    }
    for (const rqlink::CalibrationWrite& w : start) after.at(w.Address) = w.Value;
    // Begin comes before the first byte is written. From here a Failure or an Interruption in the
    // try block ends in RecordFailed or RecordInterrupted, and success in RecordDone.
    write.Begin(ConfigItems(before, after, written));
    try {
        // Inside this loop `write` is the byte to set and hides the ModuleWrite of the same name.
        for (const rqlink::CalibrationWrite& write : start) {
            WriteVerified(link, write.Address, write.Value);
            stopIfInterrupted();
        }
        // The input settles after its range has changed before it is measured. An interrupt can
        // cut the wait short, hence the check that follows: a reading taken too early would give a
        // wrong constant.
        SleepUnlessInterrupted(rqlink::kCalibrationSettleTime);
        stopIfInterrupted();
        std::array<uint8_t, 5> b{};
        const uint8_t result = link.Request(context.Data.ModuleAddress, ReadChannel, input, b);
        if (result != kResultOk) link.Fail(Format(Tr("cannot measure %s"), {name}), result);
        // The value is decoded from the last four bytes of the answer; b[0] takes no part in it.
        measured = rqlink::ReadingInEnteredUnit(kind, DecodeValue(b[1], b[2], b[3], b[4]));
        const std::optional<double> ratio = rqlink::CalibrationRatio(entered, measured);
        // No ratio means the two values are too far apart to be corrected. The Failure goes
        // through the catch below, so the input gets its earlier settings back.
        if (!ratio) {
            throw Failure(Format(Tr("%s measures %s %s against the entered %s %s: more than %s "
                                    "apart, check the input's wiring and calibrate again"),
                                 {name, Number(measured), unit, Number(entered), unit, "12 %"}));
        }
        // The last check before the final write. An interrupt after this point lets the constant
        // be written and verified, and is reported at the end.
        stopIfInterrupted();
        constant = rqlink::CalibrationConstantByte(*ratio);
        after.at(address) = constant;
        // The items are replaced before the write, so that if it fails, RecordFailed already
        // follows items holding the final constant.
        write.SetItems(ConfigItems(before, after, written));
        WriteVerified(link, address, constant);
    } catch (const Failure& e) {
        // PutBack runs before the record is closed, so the log and the user get the same message,
        // including how the putting back went.
        const std::string message = std::string(e.what()) + "; " + PutBack(link, saved);
        write.RecordFailed(message);
        throw Failure(message);
    } catch (const Interruption& e) {
        // Handled like a failure but thrown on as an Interruption, so the caller can still tell
        // the two apart.
        const std::string message = std::string(e.what()) + "; " + PutBack(link, saved);
        write.RecordInterrupted(message);
        throw Interruption(message);
    }
    write.RecordDone();

    // Input 2 with voltage gives "cal.2.voltage".
    const std::string key = "cal." + std::to_string(input) + "." + kindText;
    const int value = rqlink::CalibrationConstantValue(constant);
    // The JSON gets entered and measured as plain doubles; Number, with its locale separator, is
    // for the text form only.
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject()
            .String("key", key)
            .Int("constant", value)
            .Int("address", address)
            .Double("entered", entered)
            .Double("measured", measured)
            .String("unit", unit)
            .EndObject();
        context.Out << json.Text() << "\n";
    } else {
        context.Out << Format(Tr("%s = %s (configuration address %s), entered %s %s, measured "
                                 "%s %s; %s is set to %s, unit V,mA"),
                              {key, std::to_string(value), std::to_string(address), Number(entered),
                               unit, Number(measured), unit, name,
                               kind == rqlink::RangeKind::Voltage ? "10V" : "0-20mA"})
                    << "\n";
    }
    // Thrown only after the result is printed and recorded. Nothing is put back here, because the
    // new constant is verified and stays.
    if (Interrupted()) {
        throw Interruption(
            Format(Tr("interrupted, but the calibration had finished: %s = %s is written and "
                      "verified"),
                   {key, std::to_string(value)}));
    }
    return kExitOk;
}

}  // namespace ctl
