// config show, backup, restore, diff and set.
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Terminal.h"
#include "link/ParseByteInRange.h"
#include "link/Txxx417.h"
#include "platform/LocalTime.h"
#include "service/BackupFile.h"
#include "service/Errors.h"
#include "service/InputFile.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"
#include "service/OutputFile.h"
#include "service/WriteStory.h"

namespace ctl {

// Reads, saves, compares and writes the settings of one module, held as a ConfigImage of bytes by
// address that the ConfigSetting table turns into text or numbers. Reading commands open the link,
// fill an image through ReadConfigImage and print it, save it or compare it with a backup file.
// Writing commands check all their input first, take the ModuleWrite lock, open the link, read the
// bytes about to be replaced and run WriteConfigImage inside ModuleWrite::Run. Errors and
// interrupts leave as exceptions, so a command prints its result only after the work is done.
rqlink::ConfigImage ReadBackupFile(const std::string& command, const std::string& path) {
    rqlink::ConfigImage image{};
    std::string error;
    // The message promises that nothing was sent, which holds because restore and diff both call
    // this before they open the link. Keep that order in any new caller.
    if (!ParseBackup(ReadInputFile(command, path), image, error))
        throw UsageError(
            Format(Tr("%s: %s: %s; nothing was sent to the module"), {command, path, error}));
    return image;
}

namespace {

// A setting as JSON: a number when it is one, otherwise its text.
void SettingJson(JsonWriter& json, const rqlink::ConfigSetting& setting,
                 const rqlink::ConfigImage& image) {
    int64_t number = 0;
    if (rqlink::SettingNumber(setting, image, number))
        json.Int(number);
    else
        json.String(rqlink::SettingText(setting, image));
}

// Said by restore and by set when either writes the address or the speed.
const char* const kNextStartNote =
    Marked("a new address or speed takes effect at the module's next start");

// The progress of a write on the bar; an interrupt stops it after the byte being written and
// verified.
class WriteProgress : public BarProgress {
  public:
    using BarProgress::BarProgress;
    // True means carry on: the transfer goes on while no interrupt has come, and false stops it.
    bool Pause() override { return !Interrupted(); }
};

// Writes and verifies the image's bytes at `addresses`, then reads them all once more. Throws
// Failure or Interruption saying how far it got (rqlink::WriteAccount); either ends with
// `nextStep`, what the user can do to see where the module stands.
void WriteConfigImage(ModuleLink& link, const rqlink::ConfigImage& image,
                      const std::vector<uint8_t>& addresses, const std::string& nextStep) {
    // Only the listed addresses are turned into bytes to write; whatever else the image holds
    // never reaches the module.
    const std::vector<rqlink::ConfigByte> bytes = rqlink::ConfigBytesAt(image, addresses);
    const std::string count = std::to_string(bytes.size());
    // The last point at which an interrupt can still be reported as having changed nothing.
    if (Interrupted())
        throw Interruption(Tr("interrupted before anything was written to the module"));
    ProgressBar bar(true);
    WriteProgress observer(bar, Tr("writing and verifying"));
    const rqlink::TransferEnd end =
        rqlink::WriteConfigBytesAndCheck(link.Target(), bytes, observer);
    // The bar is cleared before any message, so that neither success nor error text lands on its
    // line.
    bar.Clear();
    if (end.Outcome == rqlink::TransferEnd::Done) {
        // An interrupt can come too late to stop the transfer. The command still ends as
        // interrupted, but the message says that every byte was written.
        if (Interrupted())
            throw Interruption(Format(
                Tr("interrupted, but all %s bytes were written and verified first"), {count}));
        return;
    }
    // The account is given a reader for the module, so the link must still be open here.
    const rqlink::WriteAccount account =
        rqlink::AccountOfWrite(image, bytes, end, rqlink::ReaderOf(link.Target()));
    const std::string story = WriteStory(account, link.ResultText(end.Result)) + "; " + nextStep;
    // The story is the same either way; only the exception type tells a stop the user asked for
    // from a write that failed.
    if (end.Outcome == rqlink::TransferEnd::Stopped) throw Interruption(story);
    throw Failure(story);
}

// The bytes at `addresses` as the module holds them before a write; an interrupt meanwhile
// stops the command with nothing written.
rqlink::ConfigImage ReadBeforeWriting(ModuleLink& link, const std::vector<uint8_t>& addresses) {
    // Bytes outside `addresses` keep their initial zero and say nothing about the module, so
    // callers may only look at the addresses they passed.
    rqlink::ConfigImage before{};
    ProgressBar bar(true);
    // stopOnInterrupt stays false here: the read runs to its end, and the check below then turns
    // an interrupt into an exception before the first write.
    ReadConfigImage(link, addresses, before, bar);
    if (Interrupted())
        throw Interruption(Tr("interrupted before anything was written to the module"));
    return before;
}

// Looks at the addresses rather than the keys, so a raw mem.N that hits one of the two bytes
// counts just like the named setting.
bool WritesAddressOrSpeed(const std::vector<uint8_t>& addresses) {
    for (const uint8_t a : addresses)
        if (a == kModuleAddressAddress || a == kBaudCodeAddress) return true;
    return false;
}

}  // namespace

int RunConfigShow(Context& context, const Words& words) {
    CommandArguments("config show", words).ExpectOperands(0, 0, "");
    ModuleLink link(context.Data);
    OpenLink(context, link);
    // Asked before the settings, so a module that gives no identity ends the command before the
    // longer read.
    const Identity identity = link.IdentityOrFail();
    rqlink::ConfigImage image{};
    ProgressBar bar(true);
    ReadConfigImage(link, rqlink::AllSettingAddresses(), image, bar);
    std::ostream& out = context.Out;
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject().String("identity", identity.Text()).Key("settings").BeginObject();
        for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings())
            SettingJson(json.Key(s.Key), s, image);
        out << json.EndObject().EndObject().Text() << "\n";
        return kExitOk;
    }
    out << "# "
        << Format(Tr("%s at address %s"),
                  {identity.Text(), std::to_string(context.Data.ModuleAddress)})
        << "\n";
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
        // setw pads but does not cut: a key longer than 15 characters shifts its row and stays
        // readable.
        out << std::left << std::setw(15) << s.Key << " " << std::setw(11)
            << rqlink::SettingText(s, image) << " " << Tr(s.Meaning) << "\n";
    }
    return kExitOk;
}

int RunConfigBackup(Context& context, const Words& words) {
    const CommandArguments args("config backup", words);
    args.ExpectOperands(1, 1, Marked("the FILE to save to"));
    const std::string& path = args.Operands().front();
    const bool force = args.Has("--force");
    // Checked before the link is opened, so a file that may not be replaced is refused without
    // reading the module first. The name "-" means standard output and has no file to check.
    if (path != "-") CheckOutputFile("config backup", path, force);
    ModuleLink link(context.Data);
    OpenLink(context, link);
    BackupHeader header;
    header.Identity = link.IdentityOrFail().Text();
    header.Date = platform::IsoTimeNow();
    header.Address = context.Data.ModuleAddress;
    header.BaudRate = context.Data.BaudRate;
    rqlink::ConfigImage image{};
    ProgressBar bar(true);
    ReadConfigImage(link, rqlink::AllSettingAddresses(), image, bar);
    const std::string text = BackupText(header, image);
    // The backup text itself is the output here, so --json has no effect with "-".
    if (path == "-") {
        context.Out << text;
        return kExitOk;
    }
    // Never half a file, an existing one only with --force and never through another's link;
    // an interrupt waits for the save, so no temporary file is left behind.
    ProtectWrites();
    SaveOutputFile(path, text, force);
    // The save is already complete, so the file stays; only the command's ending reports the
    // interrupt.
    if (Interrupted())
        throw Interruption(Format(Tr("interrupted, but %s was saved whole first"), {path}));
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject()
            .String("file", path)
            .String("identity", header.Identity)
            .String("date", header.Date)
            .Int("settings", static_cast<int64_t>(rqlink::ConfigSettings().size()))
            .EndObject();
        context.Out << json.Text() << "\n";
    } else {
        // This counts settings, while restore and set count bytes, so the numbers for the same
        // file need not agree.
        context.Out << Format(
            Tr("saved %s settings of %s to %s\n"),
            {std::to_string(rqlink::ConfigSettings().size()), header.Identity, path});
    }
    return kExitOk;
}

int RunConfigRestore(Context& context, const Words& words) {
    const CommandArguments args("config restore", words);
    args.ExpectOperands(1, 1, Marked("the FILE to restore from"));
    const std::string& path = args.Operands().front();
    const rqlink::ConfigImage image = ReadBackupFile("config restore", path);
    // This one list drives the read beforehand, the logged items and the write. Dropping the
    // address byte for --keep-address therefore leaves it out of all three; the speed is still
    // restored.
    std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    if (args.Has("--keep-address"))
        addresses.erase(std::remove(addresses.begin(), addresses.end(), kModuleAddressAddress),
                        addresses.end());
    const std::chrono::milliseconds wait = LockWait(args);
    ProtectWrites();
    ModuleWrite write(context.Data, "rq270ctl", "config restore");
    // Locked before the old values are read, so another writer that takes the same lock cannot
    // change them between that read and the write.
    write.Lock(wait);
    ModuleLink link(context.Data);
    OpenLink(context, link);
    const rqlink::ConfigImage before = ReadBeforeWriting(link, addresses);
    write.Run(ConfigItems(before, image, addresses), [&] {
        WriteConfigImage(
            link, image, addresses,
            Format(Tr("rq270ctl config diff %s shows what still differs from the file"), {path}));
    });
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject()
            .String("file", path)
            .Int("written", static_cast<int64_t>(addresses.size()))
            .EndObject();
        context.Out << json.Text() << "\n";
    } else {
        context.Out << Format(Tr("restored %s: %s bytes written and verified; %s\n"),
                              {path, std::to_string(addresses.size()), Tr(kNextStartNote)});
    }
    return kExitOk;
}

int RunConfigDiff(Context& context, const Words& words) {
    const CommandArguments args("config diff", words);
    args.ExpectOperands(1, 1, Marked("the FILE to compare with"));
    const std::string& path = args.Operands().front();
    const rqlink::ConfigImage file = ReadBackupFile("config diff", path);
    ModuleLink link(context.Data);
    OpenLink(context, link);
    rqlink::ConfigImage module{};
    ProgressBar bar(true);
    ReadConfigImage(link, rqlink::AllSettingAddresses(), module, bar);
    // These point into the table ConfigSettings() returns, which must therefore outlive this list.
    std::vector<const rqlink::ConfigSetting*> differing;
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings())
        if (!rqlink::SettingEqual(s, module, file)) differing.push_back(&s);
    std::ostream& out = context.Out;
    if (context.Line.Json) {
        JsonWriter json;
        json.BeginObject().Key("differences").BeginArray();
        for (const rqlink::ConfigSetting* s : differing) {
            json.BeginObject().String("key", s->Key);
            SettingJson(json.Key("module"), *s, module);
            SettingJson(json.Key("file"), *s, file);
            json.EndObject();
        }
        out << json.EndArray().EndObject().Text() << "\n";
    } else {
        for (const rqlink::ConfigSetting* s : differing) {
            out << Format(Tr("%s: module %s, file %s"),
                          {s->Key, rqlink::SettingText(*s, module), rqlink::SettingText(*s, file)})
                << "\n";
        }
    }
    // A difference gives the failure exit code, so a script can test for it without reading the
    // output. With no difference the text form prints nothing and the JSON form an empty array.
    return differing.empty() ? kExitOk : kExitFailure;
}

int RunConfigSet(Context& context, const Words& words) {
    const CommandArguments args("config set", words);
    args.ExpectOperands(1, SIZE_MAX, Marked("KEY=VALUE"));
    struct Change {
        const rqlink::ConfigSetting* Setting;  // nullptr: a raw byte
        // Read back only for a raw byte; the bytes of a named setting come from SettingAddresses,
        // since it may touch several.
        uint8_t Address;
        // Kept as typed, because it is parsed twice: once as a check, then again into the image
        // read from the module.
        std::string Value;
    };
    std::vector<Change> changes;
    // Every value is checked before anything is sent.
    rqlink::ConfigImage scratch{};
    for (const std::string& operand : args.Operands()) {
        // Splits at the first "=", so "a=b=c" gives the key "a" and the value "b=c".
        const std::size_t equals = operand.find('=');
        if (equals == std::string::npos)
            throw UsageError(Format(Tr("config set: \"%s\" is not KEY=VALUE"), {operand}));
        const std::string key = operand.substr(0, equals);
        const std::string value = operand.substr(equals + 1);
        // True only when the key starts with "mem."; "mem.12=255" means address 12 and byte 255.
        if (key.rfind("mem.", 0) == 0) {
            // ParseNumber's upper bound is what keeps the cast from losing bits; that needs
            // kConfigAddressCount to be at most 256.
            const auto address = static_cast<uint8_t>(ParseNumber(
                key.substr(4), 0, kConfigAddressCount - 1, Format(Tr("the address of %s"), {key})));
            // Parsed only for the verdict; the value is parsed again into the real image later.
            uint8_t byte = 0;
            if (!rqlink::ParseByteInRange(value, 0, 255, byte))
                throw UsageError(
                    Format(Tr("config set: %s=%s: must be a byte 0-255"), {key, value}));
            changes.push_back({nullptr, address, value});
            continue;
        }
        const rqlink::ConfigSetting* setting = rqlink::FindSetting(key);
        if (setting == nullptr) {
            std::vector<std::string> keys;
            for (const rqlink::ConfigSetting& known : rqlink::ConfigSettings())
                keys.push_back(known.Key);
            throw UsageError(Format(Tr("config set: unknown key \"%s\""), {Printable(key)}) +
                             DidYouMean(key, keys));
        }
        std::string why;
        // The scratch image is never sent. It starts empty and only serves to try the value, as
        // the module's own bytes are not known yet.
        if (!rqlink::SetSettingText(*setting, value, scratch, why))
            throw UsageError("config set: " + key + "=" + value + ": " + Tr(why));
        changes.push_back({setting, setting->Address, value});
    }

    const std::chrono::milliseconds wait = LockWait(args);
    ProtectWrites();
    ModuleWrite write(context.Data, "rq270ctl", "config set");
    write.Lock(wait);
    ModuleLink link(context.Data);
    OpenLink(context, link);
    std::vector<uint8_t> addresses;
    for (const Change& c : changes) {
        const std::vector<uint8_t> touched = c.Setting != nullptr
                                                 ? rqlink::SettingAddresses(*c.Setting)
                                                 : std::vector<uint8_t>{c.Address};
        // Each address is listed once, in order of first use, so settings that share a byte cause
        // one write of it. With "mem.5=1 mem.5=2" the list holds 5 once, the image ends with 2 and
        // both output lines show 2.
        for (const uint8_t a : touched)
            if (std::find(addresses.begin(), addresses.end(), a) == addresses.end())
                addresses.push_back(a);
    }
    // Every byte to be written is read first: an input's range and unit share a byte, and
    // the half not being set is kept as it is; the log of writes gets the old values.
    const rqlink::ConfigImage before = ReadBeforeWriting(link, addresses);
    // Starting from the module's own bytes keeps the bits no change touches. Changes apply in
    // command line order, so the last one wins.
    rqlink::ConfigImage image = before;
    for (const Change& c : changes) {
        std::string ignored;
        if (c.Setting != nullptr) {
            // The result is not looked at, because the same text already passed on the scratch
            // image.
            rqlink::SetSettingText(*c.Setting, c.Value, image, ignored);
        } else {
            rqlink::ParseByteInRange(c.Value, 0, 255, image.at(c.Address));
        }
    }
    write.Run(ConfigItems(before, image, addresses), [&] {
        WriteConfigImage(link, image, addresses,
                         Tr("rq270ctl config show shows what the module holds now"));
    });
    const bool nextStart = WritesAddressOrSpeed(addresses);
    if (context.Line.Json) {
        JsonWriter json;
        // Counts distinct bytes, not operands: two settings in one shared byte give 1.
        json.BeginObject().Int("written", static_cast<int64_t>(addresses.size()));
        if (nextStart) json.String("note", kNextStartNote);
        context.Out << json.EndObject().Text() << "\n";
    } else {
        for (const Change& c : changes) {
            const std::string key =
                c.Setting != nullptr ? c.Setting->Key : "mem." + std::to_string(c.Address);
            // Shown from the image that was written, so a setting appears in the form SettingText
            // gives it, which may differ from what was typed.
            const std::string value = c.Setting != nullptr ? rqlink::SettingText(*c.Setting, image)
                                                           : std::to_string(image.at(c.Address));
            context.Out << Format(Tr("%s = %s  written and verified"), {key, value}) << "\n";
        }
        if (nextStart) context.Out << Tr(kNextStartNote) << "\n";
    }
    return kExitOk;
}

}  // namespace ctl
