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

sim::Request ReadRequest(uint8_t address) {
    return sim::Request{kModuleAddress, ReadConfig, 0, {0, address, address, 0, 0}};
}

sim::Request WriteRequest(uint8_t address, uint8_t value) {
    return sim::Request{kModuleAddress, WriteConfig, 0, {0, address, address, value, value}};
}

std::vector<sim::Request> VerifiedWrite(uint8_t address, uint8_t value) {
    return {WriteRequest(address, value), ReadRequest(address)};
}

QString ReadProgress(int percent) {
    return QStringLiteral(" Probíhá čtení konfigurace z modulu (%1 %)").arg(percent);
}

QString WriteProgress(int percent) {
    return QStringLiteral(" Probíhá zápis konfigurace do modulu (%1 %)").arg(percent);
}

void DialogTest::SetUp() {
    SetDefaults(&data);
}

void DialogTest::TearDown() {
    if (data.LinkHandle != 0) LinkClose(data.Kind, &data.LinkHandle);
}

void DialogTest::OpenLink() {
    LinkParamBlock params{};
    params[0] = 1;  // COM1
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikStandardCom, &handle, params), kResultOk);
    data.Kind = ikStandardCom;
    data.LinkHandle = handle;
    data.LinkReady = true;
    data.ModuleAddress = kModuleAddress;
    module.ClearLog();
}

void DialogTest::Attach(ConfigDialog& dialog) {
    dialog.Data = &data;
    QObject::connect(&dialog, &ConfigDialog::statusTextChanged,
                     [this](const QString& text) { statuses.append(text); });
}

QString DialogTest::FailureText(uint32_t code) const {
    const std::string text = LinkResultText(data.Kind, code);
    EXPECT_FALSE(text.empty()) << "no text for code " << code;
    return QStringLiteral(" ") + QString::fromStdString(text);
}

namespace {
template <typename T>
T* Named(QWidget& dialog, const char* kind, int number) {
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
