/*
 * Supplies the tests of the configuration dialogs with expected texts, expected requests and
 * access to widgets. Attach gives a dialog the fixture's data and appends each status text it
 * emits to one list, which a test can compare with the texts built here. Controls are found by
 * kind and number, and clicks go through Qt's test library.
 */
#include "tests/gui/settings/SettingsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "link/Txxx417.h"

namespace settings_test {

const QString kReadDone = QStringLiteral(" Konfigurace přečtena.");
const QString kWriteDone = QStringLiteral(" Konfigurace zapsána.");
const QString kWriteMismatch = QStringLiteral(" Chyba zápisu dat.");
const QString kNotInitialised = QStringLiteral(" Připojení k modulu není inicializováno.");

// A write followed by a read of the same address, in that order.
std::vector<sim::Request> VerifiedWrite(uint8_t address, uint8_t value) {
    return {WriteConfigRecord(address, value), ReadConfigRecord(address)};
}

QString ReadProgress(int percent) {
    // arg() replaces only %1, so 50 gives "(50 %)".
    return QStringLiteral(" Probíhá čtení konfigurace z modulu (%1 %)").arg(percent);
}

QString WriteProgress(int percent) {
    return QStringLiteral(" Probíhá zápis konfigurace do modulu (%1 %)").arg(percent);
}

// Runs before the dialog is shown, so texts set during showing are recorded too. The fixture must
// outlive the dialog, as the lambda uses it.
void DialogTest::Attach(ConfigDialog& dialog) {
    dialog.Data = &data;
    QObject::connect(&dialog, &ConfigDialog::statusTextChanged,
                     [this](const QString& text) { statuses.append(text); });
}

QString DialogTest::FailureText(uint32_t code) const {
    const std::string text = rqlink::LinkResultText(data.Kind, code);
    EXPECT_FALSE(text.empty()) << "no text for code " << code;
    return QStringLiteral(" ") + QString::fromStdString(text);
}

namespace {
template <typename T>
T* Named(QWidget& dialog, const char* kind, int number) {
    // "Edit" and 2 look up "Edit2".
    T* widget = dialog.findChild<T*>(QStringLiteral("%1%2").arg(kind).arg(number));
    EXPECT_NE(widget, nullptr) << kind << number << " missing";
    return widget;
}
}  // namespace

QPushButton* Button(QWidget& dialog, int number) {
    return Named<QPushButton>(dialog, "Button", number);
}
QLineEdit* Edit(QWidget& dialog, int number) {
    return Named<QLineEdit>(dialog, "Edit", number);
}
QComboBox* Combo(QWidget& dialog, int number) {
    return Named<QComboBox>(dialog, "ComboBox", number);
}
QCheckBox* Check(QWidget& dialog, int number) {
    return Named<QCheckBox>(dialog, "CheckBox", number);
}

void Click(QWidget& dialog, int buttonNumber) {
    QTest::mouseClick(Button(dialog, buttonNumber), Qt::LeftButton);
}

}  // namespace settings_test
