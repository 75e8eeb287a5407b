#pragma once
// The live windows on a usable link to the in-process module, and the lookups the tests share.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <array>
#include <clocale>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

namespace live_test {

constexpr uint8_t kModuleAddress = 1;  // the factory address of the model
constexpr uint8_t kKind = ikStandardCom;

inline sim::Request Record(uint8_t command, uint8_t channel, std::array<uint8_t, 5> b = {},
                           uint8_t address = kModuleAddress) {
    return {address, command, channel, b};
}

template <typename T = QWidget>
T* Find(const QWidget* window, const QString& name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}
inline QLabel* Label(const QWidget* window, int number) {
    return Find<QLabel>(window, QStringLiteral("Label%1").arg(number));
}
inline std::string LabelText(const QWidget* window, int number) {
    QLabel* label = Label(window, number);
    return label != nullptr ? label->text().toStdString() : std::string("<missing>");
}
inline std::string Status(const QWidget* window) {
    return StatusText(Find<QStatusBar>(window, QStringLiteral("StatusBar1")), 0).toStdString();
}
inline QTimer* Timer1(const QWidget* window) {
    return Find<QTimer>(window, QStringLiteral("Timer1"));
}
inline void Click(const QWidget* window, const char* button) {
    QTest::mouseClick(Find<QPushButton>(window, QString::fromLatin1(button)), Qt::LeftButton);
}
inline std::string ResultStatus(uint32_t code) {
    return " " + LinkResultText(kKind, code);
}
inline const std::string kNotInitialised = kLinkNotInitialisedText;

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

// A link to the in-process module, open and usable; the digital inputs read as they are at
// the terminals (no negation). The logs are clear when a test begins.
class LinkedModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::setlocale(LC_NUMERIC, "C");  // tests that need another one switch it
        SetDefaults(&data);
        LinkParamBlock params{};
        params[0] = 1;  // COM1
        ASSERT_EQ(LinkOpen(kKind, &data.LinkHandle, params), kResultOk);
        data.Kind = kKind;
        data.LinkReady = true;
        data.ModuleAddress = kModuleAddress;
        for (uint8_t n = 0; n < 4; ++n) {
            module.Model().SetConfigByte(static_cast<uint8_t>(sim::kCfgDinNegation + 3 * n), 0);
        }
        module.ClearLog();
    }
    void TearDown() override {
        if (data.LinkHandle != 0) LinkClose(kKind, &data.LinkHandle);
    }

    // A shown window of class T on `data`; its timer is left to the test.
    template <class T>
    std::unique_ptr<T> Open() {
        auto form = std::make_unique<T>();
        form->Data = &data;
        form->show();
        return form;
    }

    InProcessModule module;
    TData data;
};

}  // namespace live_test
