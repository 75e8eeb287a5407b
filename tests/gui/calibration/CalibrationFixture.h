#pragma once
// A calibration window with a usable link to the in-process module, and the records and memo
// blocks the tests expect.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "calibration/Kalibrace.h"
#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "tests/support/InProcessModule.h"
#include "ui/StatusPanels.h"

namespace sim {
// Readable records in failure messages.
inline void PrintTo(const Request& r, std::ostream* out) {
    *out << "{addr " << int(r.Address) << ", cmd " << int(r.Command) << ", ch " << int(r.Channel)
         << ", B " << int(r.B[0]) << ' ' << int(r.B[1]) << ' ' << int(r.B[2]) << ' ' << int(r.B[3])
         << ' ' << int(r.B[4]) << '}';
}
}  // namespace sim

namespace calibration_test {

using Lines = std::vector<std::string>;

constexpr uint8_t kModuleAddress = 1;  // the factory address of the model

inline sim::Request WriteRecord(uint8_t address, uint8_t value, uint8_t module = kModuleAddress) {
    return {module, WriteConfig, 0, {0, address, address, value, value}};
}
inline sim::Request ReadRecord(uint8_t address, uint8_t module = kModuleAddress) {
    return {module, ReadConfig, 0, {0, address, address, 0, 0}};
}
inline sim::Request ReadingRecord(uint8_t input, uint8_t module = kModuleAddress) {
    return {module, ReadChannel, input, {0, 0, 0, 0, 0}};
}

inline const std::string kReadyPrompt =
    "Vyber kalibrovaný vstup a rozsah, stiskni tlačítko Kalibrace.";
inline const std::string kRule(66, '_');
inline const std::string kBadMeasurement =
    "Chyba naměřených hodnot. Zkontroluj připojení vstupu a proveď znovu kalibraci.";
inline const std::string kWriteError = "Chyba zápisu do konfigurační paměti modulu.";

inline Lines StartBlock(int input, bool current) {
    return {"", kRule + " Kalibrace vstupu " + std::to_string(input), "",
            current ? "Připoj na vstup proud v rozsahu 18-20mA, zadej hodnotu proudu a stiskni "
                      "tlačítko Potvrzení."
                    : "Připoj na vstup napětí v rozsahu 9-10V, zadej hodnotu napětí a stiskni "
                      "tlačítko Potvrzení."};
}
inline Lines SuccessBlock() {
    return {"", "Vstup zkalibrován.", "", kRule + " ", "", kReadyPrompt};
}
inline Lines CancelledBlock() {
    return {"", "Kalibrace vstupu zrušena !", "", kRule + " ", "", kReadyPrompt};
}
template <typename T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Switches LC_NUMERIC for the life of the object.
class NumericLocale {
  public:
    explicit NumericLocale(const char* name) : ok_(std::setlocale(LC_NUMERIC, name) != nullptr) {}
    ~NumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};
// A locale whose decimal separator is a comma (scripts/setup generates it).
constexpr const char* kCommaLocale = "cs_CZ.UTF-8";

class CalibrationTest : public ::testing::Test {
  protected:
    static constexpr uint8_t kKind = ikStandardCom;

    struct WaitRecord {
        std::chrono::milliseconds time;
        std::size_t requestsBefore;  // requests the module had received when the wait began
    };

    void SetUp() override {
        LinkParamBlock params{};
        params[0] = 1;  // COM1
        ASSERT_EQ(LinkOpen(kKind, &handle_, params), kResultOk);
        data.Kind = kKind;
        data.LinkHandle = handle_;
        data.LinkReady = true;
        data.ModuleAddress = kModuleAddress;

        form = std::make_unique<TForm6>();
        form->Data = &data;
        // Ticks are fired by calling the handler, so the request log holds only what a test
        // asked for.
        Find<QTimer>("Timer1")->stop();
        form->Wait = [this](std::chrono::milliseconds time) {
            waits.push_back({time, module.Requests().size()});
            if (duringWait) duringWait();
        };
        form->show();
        module.ClearLog();
    }

    void TearDown() override {
        form.reset();
        LinkClose(kKind, &handle_);
    }

    template <typename T>
    T* Find(const char* name) const {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    void Select(const char* list, int index) { Find<QComboBox>(list)->setCurrentIndex(index); }
    void Enter(const char* text) { Find<QLineEdit>("Edit2")->setText(QString::fromUtf8(text)); }

    Lines Memo() const {
        Lines lines;
        const QStringList all =
            Find<QPlainTextEdit>("Memo1")->toPlainText().split(QLatin1Char('\n'));
        for (const QString& line : all) lines.push_back(line.toStdString());
        return lines;
    }
    std::string Status() const {
        return StatusText(Find<QStatusBar>("StatusBar1"), 0).toStdString();
    }
    std::string ResultStatus(uint32_t code) const { return " " + LinkResultText(kKind, code); }

    // The handle of every Send the module saw, in order.
    std::vector<uint32_t> SendHandles() const {
        std::vector<uint32_t> handles;
        for (const auto& call : module.Calls()) {
            if (call.Name == "Send" && !call.Args.empty()) handles.push_back(call.Args[0]);
        }
        return handles;
    }

    // Starts a calibration of `input` and clears the logs, so a test sees only what follows.
    void Start(int input, bool current) {
        Select("ComboBox2", input);
        Select("ComboBox1", current ? 1 : 0);
        Click("Button1");
        ASSERT_EQ(form->CalibrationStep,
                  current ? TForm6::StepAwaitingCurrent : TForm6::StepAwaitingVoltage);
        module.ClearLog();
        waits.clear();
    }

    InProcessModule module;
    TData data;
    std::unique_ptr<TForm6> form;
    std::vector<WaitRecord> waits;
    std::function<void()> duringWait;

  private:
    uint32_t handle_ = 0;
};

}  // namespace calibration_test
