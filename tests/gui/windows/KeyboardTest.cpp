// Keys on the nine windows: the focus when a window opens, the Tab order, and that no key but
// a deliberate press of a button makes a window send anything to the module.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "live/OkamDOUT.h"
#include "settings/ConfigDialog.h"
#include "settings/NastavAIN.h"
#include "settings/NastavAdr.h"
#include "settings/NastavDIO.h"
#include "tests/gui/windows/WindowCases.h"
#include "tests/support/InProcessLinkTest.h"
#include "tests/support/ModuleRecords.h"
#include "tests/support/WindowOnData.h"

namespace windows_test {
namespace {

// The buttons that send to the module, by window.
const std::vector<std::pair<const char*, const char*>> kSendingButtons = {
    {"Form2", "Button1"}, {"Form12", "Button1"}, {"Form13", "Button1"}, {"Form14", "Button1"},
    {"Form9", "Button1"}, {"Form15", "Button2"}, {"Form6", "Button1"},  {"Form6", "Button2"},
};

// The keys that press a focused button, as a keyboard sends them: the keypad's Enter comes
// with the keypad modifier.
struct PressKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const PressKey kPressKeys[] = {
    {"Space", Qt::Key_Space, Qt::NoModifier},
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"Enter", Qt::Key_Enter, Qt::NoModifier},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
};

// Presses `key` once on `widget`.
void Click(QWidget* widget, const PressKey& key) {
    QTest::keyClick(widget, key.key, key.modifiers);
}

// Holds `key` down on `widget` as a desktop delivers it: the press, then auto-repeated
// presses (each after an auto-repeated release), then the release.
void Hold(QWidget* widget, const PressKey& key) {
    constexpr int kRepeats = 5;
    const QString text = key.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    const auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, key.key, key.modifiers, text, autoRepeat);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < kRepeats; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
}

class KeyboardTest : public InProcessLinkTest, public ::testing::WithParamInterface<WindowCase> {
  protected:
    void SetUp() override {
        InProcessLinkTest::SetUp();
        OpenLink();
    }

    // The window open and active, with nothing sent yet and no timer that could send.
    std::unique_ptr<QDialog> OpenActive() {
        std::unique_ptr<QDialog> window = GetParam().Open(&data);
        StopTimers(*window);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        module.ClearLog();
        return window;
    }

    // Presses `key` on `widget` and lets the window handle what follows; a list that opened
    // its popup is closed again.
    static void Press(QWidget* widget, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QPointer<QWidget> target = widget;
        QTest::keyClick(widget, key, modifiers);
        QCoreApplication::processEvents();
        if (auto* list = qobject_cast<QComboBox*>(target.data())) list->hidePopup();
    }

    // Every request the module received and every library call beyond the link's own.
    std::string Traffic() const {
        std::string traffic;
        for (const sim::Request& r : module.Requests())
            traffic += "request " + std::to_string(r.Command) + "; ";
        for (const auto& call : module.Calls())
            if (call.Name != "Error") traffic += call.Name + "; ";
        return traffic;
    }
};

TEST_P(KeyboardTest, OpensWithTheFocusOnItsFirstField) {
    std::unique_ptr<QDialog> window = OpenActive();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->window(), window.get());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), GetParam().TabOrder().front());
}

TEST_P(KeyboardTest, TabWalksTheFieldsInReadingOrderBeforeTheButtons) {
    std::unique_ptr<QDialog> window = OpenActive();
    const QStringList expected = GetParam().TabOrder();
    QStringList walked;
    for (int i = 0; i <= expected.size(); ++i) {
        walked << QApplication::focusWidget()->objectName();
        Press(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(walked, expected + QStringList{expected.front()});
    EXPECT_TRUE(Traffic().empty()) << Traffic();
}

// Space and Return on the widget that has the focus at opening: a list opens its popup, an
// edit box takes a blank, a check box toggles, "Cancel" closes the window; nothing is sent.
TEST_P(KeyboardTest, SpaceAndReturnOnTheFirstFocusSendNothing) {
    for (const PressKey& key : kPressKeys) {
        SCOPED_TRACE(key.name);
        std::unique_ptr<QDialog> window = OpenActive();
        Press(QApplication::focusWidget(), key.key, key.modifiers);
        EXPECT_TRUE(Traffic().empty()) << Traffic();
        EXPECT_EQ(window->isVisible(), !GetParam().FocusOnCancel);
    }
}

// Return in any field or on any check box presses no button: the window stays open and sends
// nothing.
TEST_P(KeyboardTest, ReturnInEveryFieldPressesNoButton) {
    std::unique_ptr<QDialog> window = OpenActive();
    int fields = 0;
    for (QWidget* widget : TabWidgets(*window)) {
        if (qobject_cast<QPushButton*>(widget) != nullptr) continue;
        ++fields;
        SCOPED_TRACE(widget->objectName().toStdString());
        widget->setFocus(Qt::TabFocusReason);
        for (const PressKey& key : kPressKeys) {
            if (key.key != Qt::Key_Space) Press(widget, key.key, key.modifiers);
        }
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(Traffic().empty()) << Traffic();
    }
    EXPECT_EQ(fields > 0, !GetParam().FocusOnCancel);
}

TEST_P(KeyboardTest, NoButtonIsADefault) {
    std::unique_ptr<QDialog> window = OpenActive();
    // Tab through every button first: an auto-default one becomes the default on the way.
    for (std::size_t i = 0; i <= TabWidgets(*window).size(); ++i)
        Press(QApplication::focusWidget(), Qt::Key_Tab);
    const auto buttons = window->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* button : buttons) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    // The buttons that send are among those checked.
    for (const auto& [name, button] : kSendingButtons) {
        if (window->objectName() == QLatin1String(name)) {
            EXPECT_NE(window->findChild<QPushButton*>(QLatin1String(button)), nullptr) << button;
        }
    }
}

TEST_P(KeyboardTest, EscapeClosesTheWindowAsCancelDoes) {
    std::unique_ptr<QDialog> window = OpenActive();
    Press(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_TRUE(Traffic().empty()) << Traffic();
}

INSTANTIATE_TEST_SUITE_P(NineWindows, KeyboardTest, ::testing::ValuesIn(AllWindows()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The outputs window: Return on a check box sends nothing; each press of a focused "Zapsat"
// by Space, Return or Enter (the keypad's too) sends exactly one write of the 32 outputs, and
// so does a key held down, however often it repeats.
class OutputsKeyboardTest : public InProcessLinkTest {
  protected:
    void SetUp() override {
        InProcessLinkTest::SetUp();
        OpenLink();
        form = ShowOn<TForm9>(&data);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        module.ClearLog();
    }
    QCheckBox* Box(int n) const {
        return form->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(n));
    }
    std::unique_ptr<TForm9> form;
};

TEST_F(OutputsKeyboardTest, ReturnOnACheckBoxSendsNothing) {
    for (int n : {1, 8, 9, 32}) {
        QCheckBox* box = Box(n);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_Space);  // checked
        for (const PressKey& key : kPressKeys) {
            if (key.key != Qt::Key_Space) Click(box, key);
        }
        EXPECT_TRUE(box->isChecked()) << n;
    }
    EXPECT_TRUE(module.Requests().empty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(OutputsKeyboardTest, EachKeyPressOnAFocusedZapsatSendsOneWrite) {
    Box(1)->setChecked(true);
    Box(32)->setChecked(true);
    auto* zapsat = form->findChild<QPushButton*>(QStringLiteral("Button1"));
    zapsat->setFocus(Qt::TabFocusReason);
    const sim::Request write =
        test_support::Record(WriteChannel, kDigitalChannel, {0, 0x01, 0, 0, 0x80});
    for (const auto press : {Click, Hold}) {
        std::vector<sim::Request> expected;
        module.ClearLog();
        for (const PressKey& key : kPressKeys) {
            press(zapsat, key);
            expected.push_back(write);
            EXPECT_EQ(module.Requests(), expected)
                << key.name << (press == Hold ? " held" : " pressed");
        }
    }
}

// The configuration dialogs: Space or Return on a focused "Zapsat", pressed or held down,
// writes the dialog's items once, each verified by a read-back.
class ConfigKeyboardTest : public InProcessLinkTest {
  protected:
    void SetUp() override {
        InProcessLinkTest::SetUp();
        OpenLink();
    }

    template <class T>
    void ExpectOneWritePerKey(void (*press)(QWidget*, const PressKey&)) {
        for (const PressKey& key : kPressKeys) {
            auto dialog = ShowOn<T>(&data);
            auto* zapsat = dialog->template findChild<QPushButton*>(QStringLiteral("Button1"));
            zapsat->setFocus(Qt::TabFocusReason);
            module.ClearLog();
            press(zapsat, key);
            std::vector<sim::Request> expected;
            for (const rqlink::ConfigItem& item : dialog->Items()) {
                const uint8_t value = data.ModuleConfig.Bytes.at(item.Byte);
                expected.push_back(test_support::WriteConfigRecord(item.Address, value));
                expected.push_back(test_support::ReadConfigRecord(item.Address));
            }
            EXPECT_EQ(module.Requests(), expected)
                << dialog->objectName().toStdString() << " " << key.name
                << (press == Hold ? " held" : " pressed");
        }
    }
};

TEST_F(ConfigKeyboardTest, SpaceReturnOrEnterOnAFocusedZapsatWritesOnce) {
    ExpectOneWritePerKey<TForm12>(Click);
    ExpectOneWritePerKey<TForm13>(Click);
    ExpectOneWritePerKey<TForm14>(Click);
}

TEST_F(ConfigKeyboardTest, AKeyHeldDownOnAFocusedZapsatWritesOnce) {
    ExpectOneWritePerKey<TForm12>(Hold);
    ExpectOneWritePerKey<TForm13>(Hold);
    ExpectOneWritePerKey<TForm14>(Hold);
}

}  // namespace
}  // namespace windows_test
