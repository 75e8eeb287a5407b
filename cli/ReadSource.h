#pragma once
// What `read` and `fleet read` take from a module: the analog inputs with their units, the
// digital inputs or the status register, and how a reading is written (text, CSV, JSON).
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "link/AinCsv.h"
#include "link/AinPass.h"
#include "link/AnalogValue.h"
#include "link/Txxx417.h"
#include "platform/NumberConversion.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace ctl {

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
    // The same with each unit in a column of its own, for rows of modules whose units may
    // differ (fleet read).
    virtual std::string CsvHeaderUnitsApart() const { return CsvHeader(); }
    virtual std::string CsvRowUnitsApart(const Reading& r) const { return CsvRow(r); }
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
            const uint8_t result = link_.ReadConfigByte(address, config);
            if (result != kResultOk)
                link_.Fail(Format(Tr("cannot read the unit of AIN%s"), {std::to_string(i)}),
                           result);
            units_[i] = rqlink::AinUnitText(config);
        }
    }
    Reading Read() override {
        Reading r;
        const rqlink::AinPassResult pass = rqlink::ReadAinPass(link_.ToModule(), units_);
        if (pass.FailedInput >= 0) {
            r.Error = "AIN" + std::to_string(pass.FailedInput) + ": " +
                      link_.ResultText(pass.Results[static_cast<std::size_t>(pass.FailedInput)]);
            return r;
        }
        r.Ain = pass.Values;
        r.Ok = true;
        return r;
    }
    std::string CsvHeader() const override { return rqlink::AinCsvHeader(units_); }
    std::string CsvRow(const Reading& r) const override { return rqlink::AinCsvValues(r.Ain); }
    std::string CsvHeaderUnitsApart() const override { return rqlink::AinCsvHeaderUnitsApart(); }
    std::string CsvRowUnitsApart(const Reading& r) const override {
        return rqlink::AinCsvValuesUnitsApart(r.Ain, units_);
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

// Throws UsageError naming `command` unless `what` is ain, din or status.
inline void CheckReadWhat(const std::string& command, const std::string& what) {
    if (what != "ain" && what != "din" && what != "status")
        throw UsageError(Format(Tr("%s: \"%s\" is not ain, din or status"), {command, what}));
}

// The source of `what` (ain, din or status) on `link`.
inline std::unique_ptr<Source> MakeReadSource(const std::string& what, ModuleLink& link) {
    if (what == "ain") return std::make_unique<AinSource>(link);
    return std::make_unique<WordSource>(link, what == "din");
}

}  // namespace ctl
