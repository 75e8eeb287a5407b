// read ain|din|status, write dout and clear-status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "cli/Errors.h"
#include "cli/Json.h"
#include "cli/MessageText.h"
#include "cli/ModuleLink.h"
#include "cli/Terminal.h"
#include "link/AnalogValue.h"
#include "link/Txxx417.h"
#include "platform/NumberConversion.h"

namespace ctl {

namespace {

constexpr double kMaxIntervalSeconds = 86400;

// One reading of what `read` watches.
struct Reading {
    bool Ok = false;
    std::string Error;
    std::array<rqlink::AinValue, rqlink::kAinInputCount> Ain{};
    uint32_t Word = 0;
};

class Source {
  public:
    virtual ~Source() = default;
    virtual void Prepare() {}
    virtual Reading Read() = 0;
    virtual std::string CsvHeader() const = 0;
    virtual std::string CsvRow(const Reading& r) const = 0;
    virtual std::string Text(const Reading& r, bool single) const = 0;
    // Writes the reading's members into the open object of `json`.
    virtual void Json(const Reading& r, JsonWriter& json) const = 0;
};

class AinSource : public Source {
  public:
    explicit AinSource(ModuleLink& link) : link_(link) {}
    void Prepare() override {
        // The units come from the inputs' configuration bytes, once, as in the live window.
        for (int i = 0; i < rqlink::kAinInputCount; ++i) {
            uint8_t config = 0;
            const auto address = static_cast<uint8_t>(i);
            const uint8_t result = rqlink::ReadConfigByte(link_.Target(), address, config);
            if (result != kResultOk)
                link_.Fail(Format(Tr("cannot read the unit of AIN%s"), {std::to_string(i)}),
                           result);
            units_[i] = rqlink::AinUnitText(config);
        }
    }
    Reading Read() override {
        Reading r;
        // Each request sends the bytes the previous one of the pass returned, as the window.
        std::array<uint8_t, 5> b{};
        for (int i = 0; i < rqlink::kAinInputCount; ++i) {
            const uint8_t result =
                link_.Request(link_.Data().ModuleAddress, ReadChannel, static_cast<uint8_t>(i), b);
            if (result != kResultOk) {
                r.Error = "AIN" + std::to_string(i) + ": " + link_.ResultText(result);
                return r;
            }
            r.Ain[i] = rqlink::AinValueOf(b[1], b[2], b[3], b[4], units_[i]);
        }
        r.Ok = true;
        return r;
    }
    std::string CsvHeader() const override {
        std::string header = "time";
        for (int i = 0; i < rqlink::kAinInputCount; ++i)
            header += ",AIN" + std::to_string(i) + " [" + units_[i] + "]";
        return header;
    }
    std::string CsvRow(const Reading& r) const override {
        std::string row;
        for (const rqlink::AinValue& v : r.Ain) row += "," + rqlink::AinValueText(v, '.');
        return row;
    }
    std::string Text(const Reading& r, bool single) const override {
        const char separator = platform::LocaleDecimalSeparator();
        std::string text;
        for (int i = 0; i < rqlink::kAinInputCount; ++i) {
            const std::string value = rqlink::AinValueText(r.Ain[i], separator) + " " + units_[i];
            text += single ? "AIN" + std::to_string(i) + "  " + value + "\n"
                           : "  AIN" + std::to_string(i) + " " + value;
        }
        return text;
    }
    void Json(const Reading& r, JsonWriter& json) const override {
        json.Key("ain").BeginArray();
        for (int i = 0; i < rqlink::kAinInputCount; ++i) {
            json.BeginObject()
                .Int("input", i)
                .NumberText("value", rqlink::AinValueText(r.Ain[i], '.'))
                .String("unit", units_[i])
                .EndObject();
        }
        json.EndArray();
    }

  private:
    ModuleLink& link_;
    std::array<const char*, rqlink::kAinInputCount> units_{};
};

// A 32-bit word: the digital inputs or the status register.
class WordSource : public Source {
  public:
    WordSource(ModuleLink& link, bool din) : link_(link), din_(din) {}
    Reading Read() override {
        Reading r;
        std::array<uint8_t, 5> b{};
        const uint8_t result =
            link_.Request(link_.Data().ModuleAddress, din_ ? ReadChannel : ReadStatus,
                          din_ ? kDigitalChannel : 0, b);
        if (result != kResultOk) {
            r.Error = link_.ResultText(result);
            return r;
        }
        r.Word = SignalWordFromBytes(b[1], b[2], b[3], b[4]);
        r.Ok = true;
        return r;
    }
    std::string CsvHeader() const override {
        std::string header = std::string("time,") + (din_ ? "DIN word" : "status word");
        for (int n = 0; n < kSignalCount; ++n) header += "," + BitName(n);
        return header;
    }
    std::string CsvRow(const Reading& r) const override {
        std::string row = "," + Hex(r.Word);
        for (int n = 0; n < kSignalCount; ++n) row += ((r.Word >> n) & 1) != 0 ? ",1" : ",0";
        return row;
    }
    std::string Text(const Reading& r, bool single) const override {
        // Bits from the highest down, in groups of eight, as a word is written.
        std::string bits;
        for (int n = kSignalCount - 1; n >= 0; --n) {
            bits += ((r.Word >> n) & 1) != 0 ? '1' : '0';
            if (n % 8 == 0 && n != 0) bits += ' ';
        }
        const std::string name = din_ ? "DIN" : "status";
        if (single) return name + "  " + Hex(r.Word) + "  bits 31..0: " + bits + "\n";
        return "  " + name + " " + Hex(r.Word) + "  " + bits;
    }
    void Json(const Reading& r, JsonWriter& json) const override {
        json.Key(din_ ? "din" : "status").Int(r.Word).Key("bits").BeginArray();
        for (int n = 0; n < kSignalCount; ++n) json.Int((r.Word >> n) & 1);
        json.EndArray();
    }

  private:
    std::string BitName(int n) const {
        return din_ ? "DIN" + std::to_string(n) : "bit" + std::to_string(n);
    }
    static std::string Hex(uint32_t word) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", word);
        return text;
    }

    ModuleLink& link_;
    bool din_;
};

// The --csv file: a new file unless --force allows an existing one to be overwritten; each
// row is written whole and flushed, so a watch that ends leaves only whole rows.
class CsvFile {
  public:
    CsvFile() = default;
    ~CsvFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    void Open(const std::string& path, bool force) {
        path_ = path;
        struct stat st {};
        // Only a regular file is overwritten; opening a FIFO or a device for writing could
        // block or act on it.
        if (force && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw UsageError(Format(Tr("read: --csv %s exists and is not a regular file"), {path}));
        const int fd =
            ::open(path.c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (force ? O_TRUNC : O_EXCL), 0666);
        if (fd < 0 && errno == EEXIST)
            throw UsageError(
                Format(Tr("read: --csv %s exists; give --force to overwrite it (nothing was sent "
                          "to the module)"),
                       {path}));
        if (fd < 0) throw Failure(Format(Tr("cannot write %s: %s"), {path, std::strerror(errno)}));
        file_ = ::fdopen(fd, "w");
        if (file_ == nullptr) {
            const int cause = errno;
            ::close(fd);
            throw Failure(Format(Tr("cannot write %s: %s"), {path, std::strerror(cause)}));
        }
    }
    void Row(const std::string& text) {
        const std::string line = text + "\n";
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
            std::fflush(file_) != 0)
            throw Failure(Format(Tr("cannot write %s: %s"), {path_, std::strerror(errno)}));
    }

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace

int RunRead(Context& context, const Words& words) {
    const CommandArguments args("read", words);
    args.ExpectOperands(1, 1, Marked("what to read: ain, din or status"));
    const std::string& what = args.Operands().front();
    if (what != "ain" && what != "din" && what != "status")
        throw UsageError(Format(Tr("read: \"%s\" is not ain, din or status"), {what}));
    std::optional<double> interval;
    if (args.Has("--interval")) {
        interval = ParseDecimal(*args.Value("--interval"), "--interval");
        if (!(*interval >= 0 && *interval <= kMaxIntervalSeconds))
            throw UsageError(Tr("--interval must be 0-86400 seconds"));
    }
    std::optional<uint32_t> count;
    if (args.Has("--count")) count = ParseNumber(*args.Value("--count"), 1, 0xFFFFFFFF, "--count");
    // One reading unless told otherwise; an interval without a count goes on until Ctrl+C.
    if (!interval && !count) count = 1;
    const bool single = count && *count == 1 && !interval;

    CsvFile csvFile;
    bool csvToFile = false;
    bool csvToOut = false;
    if (args.Has("--csv")) {
        const std::string path = *args.Value("--csv");
        if (path == "-") {
            csvToOut = true;
        } else {
            csvFile.Open(path, args.Has("--force"));
            csvToFile = true;
        }
    }
    const auto csvRow = [&](const std::string& row) {
        if (!csvToFile && !csvToOut) return;
        if (csvToFile) csvFile.Row(row);
        if (csvToOut) context.Out << row << "\n" << std::flush;
    };

    CatchInterrupt();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    std::unique_ptr<Source> source;
    if (what == "ain")
        source = std::make_unique<AinSource>(link);
    else
        source = std::make_unique<WordSource>(link, what == "din");
    source->Prepare();
    csvRow(source->CsvHeader());

    bool anyFailed = false;
    const auto period = std::chrono::milliseconds(
        static_cast<int64_t>(std::llround(interval.value_or(0) * 1000.0)));
    auto next = std::chrono::steady_clock::now();
    uint64_t taken = 0;
    for (; !count || taken < *count; ++taken) {
        if (taken > 0) {
            next += period;
            const auto now = std::chrono::steady_clock::now();
            // A reading that took longer than the interval is followed at once.
            if (next < now) next = now;
            SleepUnlessInterrupted(
                std::chrono::duration_cast<std::chrono::milliseconds>(next - now));
        }
        if (Interrupted()) break;
        const std::string time = IsoTimeNow();
        const Reading reading = source->Read();
        if (!reading.Ok) {
            anyFailed = true;
            const std::string error = "read " + what + ": " + reading.Error;
            if (context.Line.Json)
                std::cerr << JsonWriter()
                                 .BeginObject()
                                 .String("time", time)
                                 .String("error", error)
                                 .EndObject()
                                 .Text()
                          << std::endl;
            else
                std::cerr << "rq270ctl: " << time << " " << error << std::endl;
            continue;
        }
        csvRow(time + source->CsvRow(reading));
        if (csvToOut) continue;
        if (context.Line.Json) {
            JsonWriter json;
            json.BeginObject().String("time", time);
            source->Json(reading, json);
            context.Out << json.EndObject().Text() << "\n";
        } else if (single)
            context.Out << source->Text(reading, true);
        else
            context.Out << time << source->Text(reading, false) << "\n";
        context.Out.flush();
    }
    // A watch without a count ends by Ctrl+C; one with a count that ends early says so.
    if (count && taken < *count) {
        throw Interruption(Format(Tr("interrupted after %s of %s readings"),
                                  {std::to_string(taken), std::to_string(*count)}));
    }
    return anyFailed ? kExitFailure : kExitOk;
}

int RunWriteDout(Context& context, const Words& words) {
    const CommandArguments args("write", words);
    args.ExpectOperands(2, 2, Marked("what to write: dout WORD"));
    if (args.Operands()[0] != "dout")
        throw UsageError(Format(Tr("write: \"%s\" is not dout"), {args.Operands()[0]}));
    uint32_t word = 0;
    if (!rqlink::ParseWord(args.Operands()[1], word))
        throw UsageError(
            Format(Tr("write dout: \"%s\" is not a 32-bit word (decimal, or hexadecimal after 0x)"),
                   {args.Operands()[1]}));
    ProtectWrites();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    if (Interrupted()) throw Interruption(Tr("interrupted before anything was written"));
    std::array<uint8_t, 5> b{0, SignalWordByte(word, 0), SignalWordByte(word, 1),
                             SignalWordByte(word, 2), SignalWordByte(word, 3)};
    const uint8_t result =
        link.Request(context.Data.ModuleAddress, WriteChannel, kDigitalChannel, b);
    if (result != kResultOk) link.Fail(Tr("cannot write the digital outputs"), result);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    if (context.Line.Json)
        context.Out << JsonWriter().BeginObject().Int("dout", word).EndObject().Text() << "\n";
    else
        context.Out << Format(Tr("DOUT %s written\n"), {text});
    if (Interrupted())
        throw Interruption(Format(Tr("interrupted, but DOUT %s was written first"), {text}));
    return kExitOk;
}

int RunClearStatus(Context& context, const Words& words) {
    CommandArguments("clear-status", words).ExpectOperands(0, 0, "");
    ProtectWrites();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    if (Interrupted()) throw Interruption(Tr("interrupted before anything was written"));
    std::array<uint8_t, 5> b{};
    const uint8_t result = link.Request(context.Data.ModuleAddress, ClearStatus, 0, b);
    if (result != kResultOk) link.Fail(Tr("cannot clear the status register"), result);
    if (context.Line.Json)
        context.Out << JsonWriter().BeginObject().Bool("cleared", true).EndObject().Text() << "\n";
    else
        context.Out << Tr("status register cleared\n");
    if (Interrupted())
        throw Interruption(Tr("interrupted, but the status register was cleared first"));
    return kExitOk;
}

}  // namespace ctl
