#pragma once
// A configuration dialog on real widgets, talking to the in-process module over an open
// link, with every status text it sets recorded in order.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "link/Dekl.h"
#include "settings/ConfigDialog.h"
#include "sim/ModuleModel.h"
#include "tests/support/InProcessLinkTest.h"
#include "tests/support/ModuleRecords.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace settings_test {

using test_support::kModuleAddress;  // the module's bus address and Data's ModuleAddress
using test_support::ReadConfigRecord;
using test_support::WriteConfigRecord;

// The two requests of one verified write.
std::vector<sim::Request> VerifiedWrite(uint8_t address, uint8_t value);

QString ReadProgress(int percent);
QString WriteProgress(int percent);
extern const QString kReadDone;
extern const QString kWriteDone;
extern const QString kWriteMismatch;
extern const QString kNotInitialised;

// The link starts closed; a test that needs it calls OpenLink.
class DialogTest : public InProcessLinkTest {
  protected:
    // Puts `dialog` to work on `data`, records its status texts and shows it.
    template <typename T>
    std::unique_ptr<T> Show(std::unique_ptr<T> dialog) {
        Attach(*dialog);
        dialog->show();
        return dialog;
    }
    template <typename T>
    std::unique_ptr<T> Show() {
        return Show(std::make_unique<T>());
    }
    void Attach(ConfigDialog& dialog);
    // " " followed by the text of a result code, as a failed request shows it.
    QString FailureText(uint32_t code) const;

    QStringList statuses;
};

QPushButton* Button(QWidget& dialog, int number);
QLineEdit* Edit(QWidget& dialog, int number);
QComboBox* Combo(QWidget& dialog, int number);
QCheckBox* Check(QWidget& dialog, int number);
void Click(QWidget& dialog, int buttonNumber);

}  // namespace settings_test
