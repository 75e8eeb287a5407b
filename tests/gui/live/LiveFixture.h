#pragma once
// The live windows on a usable link to the in-process module, and the lookups the tests share.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "tests/support/InProcessLinkTest.h"
#include "tests/support/ModuleRecords.h"
#include "tests/support/NumericLocale.h"
#include "tests/support/WindowOnData.h"
#include "ui/StatusPanels.h"

namespace live_test {

using test_support::kModuleAddress;
using test_support::Record;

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
    return " " + rqlink::LinkResultText(InProcessLinkTest::kLinkKind, code);
}
inline const std::string kNotInitialised = kLinkNotInitialisedText;

// A link to the in-process module, open and usable; the digital inputs read as they are at
// the terminals (no negation). The logs are clear when a test begins.
class LinkedModuleTest : public InProcessLinkTest {
  protected:
    void SetUp() override {
        std::setlocale(LC_NUMERIC, "C");  // tests that need another one switch it
        InProcessLinkTest::SetUp();
        OpenLink();
        for (uint8_t n = 0; n < 4; ++n) {
            module.Model().SetConfigByte(static_cast<uint8_t>(kDinNegationAddress + 3 * n), 0);
        }
        module.ClearLog();
    }
};

}  // namespace live_test
