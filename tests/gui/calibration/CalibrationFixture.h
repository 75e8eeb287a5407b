/*
 * Builds the calibration window on an open link to the in-process module and lets a test drive it
 * through its widgets by object name. The window's Wait hook is replaced by one that records each
 * requested pause and returns, so a calibration runs through without real delays. A test usually
 * calls Start, enters a value, clicks on and then compares the memo, the status panel and the
 * module's logs with the expected blocks. Window, link data and module are shared by the helpers,
 * so what one step logs stays visible until the logs are cleared.
 */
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/Kalibrace.h"
#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "tests/support/InProcessLinkTest.h"
#include "tests/support/ModuleRecords.h"
#include "tests/support/NumericLocale.h"
#include "ui/StatusPanels.h"

namespace calibration_test {

using Lines = std::vector<std::string>;
using test_support::kModuleAddress;
using test_support::ReadConfigRecord;
using test_support::WriteConfigRecord;

inline sim::Request ReadingRecord(uint8_t input, uint8_t module = kModuleAddress) {
    return test_support::Record(ReadChannel, input, {}, module);
}

inline const std::string kReadyPrompt =
    "Vyber kalibrovaný vstup a rozsah, stiskni tlačítko Kalibrace.";
inline const std::string kRule(66, '_');
inline const std::string kBadMeasurement =
    "Chyba naměřených hodnot. Zkontroluj připojení vstupu a proveď znovu kalibraci.";
inline const std::string kWriteError = "Chyba zápisu do konfigurační paměti modulu.";

// The first and third entries are empty lines of the memo. Input 2 gives 66 underscores followed
// by " Kalibrace vstupu 2" as the second entry.
inline Lines StartBlock(int input, bool current) {
    return {"", kRule + " Kalibrace vstupu " + std::to_string(input), "",
            current ? "Připoj na vstup proud v rozsahu 18-20mA, zadej hodnotu proudu a stiskni "
                      "tlačítko Potvrzení."
                    : "Připoj na vstup napětí v rozsahu 9-10V, zadej hodnotu napětí a stiskni "
                      "tlačítko Potvrzení."};
}
// The closing rule ends in a space, which counts because whole lines are compared.
inline Lines SuccessBlock() {
    return {"", "Vstup zkalibrován.", "", kRule + " ", "", kReadyPrompt};
}
inline Lines CancelledBlock() {
    return {"", "Kalibrace vstupu zrušena !", "", kRule + " ", "", kReadyPrompt};
}
// Takes the first list by value, so the caller's block stays unchanged and can be reused.
template <typename T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class CalibrationTest : public InProcessLinkTest {
  protected:
    struct WaitRecord {
        std::chrono::milliseconds time;
        std::size_t requestsBefore;  // requests the module had received when the wait began
    };

    void SetUp() override {
        InProcessLinkTest::SetUp();
        OpenLink();

        form = std::make_unique<TForm6>();
        form->Data = &data;
        // Ticks are fired by calling the handler, so the request log holds only what a test
        // asked for.
        Find<QTimer>("Timer1")->stop();
        // The record is stored before duringWait runs, so a callback already finds the current
        // wait as the last entry of waits.
        form->Wait = [this](std::chrono::milliseconds time) {
            waits.push_back({time, module.Requests().size()});
            if (duringWait) duringWait();
        };
        form->show();
        module.ClearLog();
    }

    void TearDown() override {
        // The window goes first: it points to data, and its Wait hook uses this fixture's module
        // and waits.
        form.reset();
        InProcessLinkTest::TearDown();
    }

    template <typename T>
    T* Find(const char* name) const {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        // EXPECT does not leave the function, so an unknown name is reported and null is still
        // returned.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    void Select(const char* list, int index) { Find<QComboBox>(list)->setCurrentIndex(index); }
    void Enter(const char* text) { Find<QLineEdit>("Edit2")->setText(QString::fromUtf8(text)); }

    // Empty lines are kept by the split, so an empty memo gives one empty string, not an empty
    // list.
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
    std::string ResultStatus(uint32_t code) const {
        return " " + rqlink::LinkResultText(kLinkKind, code);
    }

    // The handle of every Send the module saw, in order.
    std::vector<uint32_t> SendHandles() const {
        std::vector<uint32_t> handles;
        for (const auto& call : module.Calls()) {
            // Args is checked before its first element is read as the handle.
            if (call.Name == "Send" && !call.Args.empty()) handles.push_back(call.Args[0]);
        }
        return handles;
    }

    // Starts a calibration of `input` and clears the logs, so a test sees only what follows.
    void Start(int input, bool current) {
        Select("ComboBox2", input);
        Select("ComboBox1", current ? 1 : 0);
        Click("Button1");
        // A failed ASSERT leaves only Start; the calling test goes on, with the logs not cleared.
        ASSERT_EQ(form->CalibrationStep,
                  current ? TForm6::StepAwaitingCurrent : TForm6::StepAwaitingVoltage);
        module.ClearLog();
        waits.clear();
    }

    std::unique_ptr<TForm6> form;
    std::vector<WaitRecord> waits;
    // Optional: left empty, a wait is only recorded.
    std::function<void()> duringWait;
};

}  // namespace calibration_test
