// What the four live windows share: no traffic without a link, timers, status bars, and the
// view of the analog window.
#include <QCheckBox>
#include <QFrame>
#include <functional>

#include "drivers/ResultCodes.h"
#include "live/OkamAIN.h"
#include "live/OkamDIN.h"
#include "live/OkamDOUT.h"
#include "live/StatReg.h"
#include "tests/gui/live/LiveFixture.h"

namespace live_test {
namespace {

// A window on `data` and one thing the user or its timer does in it.
struct WindowAction {
    const char* name;
    std::function<std::unique_ptr<QDialog>(TData*)> open;
    // Receives the dialog as its base class and casts it back, so a table row must name the same
    // form class here and in open.
    std::function<void(QDialog*)> act;
    // Also selects how many labels are compared: 18 means the six analog values, another nonzero
    // number means 32 signals.
    int firstValueLabel;  // 0 when the window has no value labels
    const char* initialValue;
};

// The cast is unchecked, so T has to be the class the window was opened with. Calling the handler
// directly spares the test from waiting for the interval.
template <class T>
std::function<void(QDialog*)> Tick() {
    return [](QDialog* form) { static_cast<T*>(form)->Timer1Timer(); };
}
// The lambda keeps the pointer, not a copy of the text, so the name must outlive the returned
// function; the string literals in the table do.
std::function<void(QDialog*)> Press(const char* button) {
    return [button](QDialog* form) { Click(form, button); };
}

// TForm15 has two rows because its tick reads the register and its button clears it, and each of
// these requests needs the link check.
const WindowAction kActions[] = {
    {"analog tick", ShowOn<TForm3>, Tick<TForm3>(), 18, ""},
    {"digital input tick", ShowOn<TForm11>, Tick<TForm11>(), 33, "0"},
    {"status register tick", ShowOn<TForm15>, Tick<TForm15>(), 33, "0"},
    {"Vynulovat", ShowOn<TForm15>, Press("Button2"), 33, "0"},
    {"Zapsat", ShowOn<TForm9>, Press("Button1"), 0, ""},
};

class LiveWindowsTest : public LinkedModuleTest {
  protected:
    // Walks the label numbers upwards from firstValueLabel: 18 to 23 for the analog window, 33 to
    // 64 for the signal windows.
    void ExpectValuesUntouched(const QDialog* form, const WindowAction& action) {
        if (action.firstValueLabel == 0) return;
        const int count = action.firstValueLabel == 18 ? 6 : 32;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(LabelText(form, action.firstValueLabel + i), action.initialValue) << i;
        }
    }
};

TEST_F(LiveWindowsTest, WithoutAUsableLinkEveryActionSaysSoAndSendsNothing) {
    struct LinkState {
        bool ready;
        bool handle;
    };
    // Each state breaks one condition and leaves the other good, so a window that tested just the
    // flag or just the handle would fail here.
    for (const LinkState state : {LinkState{false, true}, LinkState{true, false}}) {
        const uint32_t handle = data.LinkHandle;
        data.LinkReady = state.ready;
        if (!state.handle) data.LinkHandle = 0;
        for (const WindowAction& action : kActions) {
            SCOPED_TRACE(std::string(action.name) + (state.ready ? ", no handle" : ", not ready"));
            std::unique_ptr<QDialog> form = action.open(&data);
            action.act(form.get());
            // The second run shows that the refusal repeats with the same text and still sends
            // nothing.
            action.act(form.get());
            EXPECT_EQ(Status(form.get()), kNotInitialised);
            ExpectValuesUntouched(form.get(), action);
        }
        // Both fields are restored before the next state. Otherwise the second round would also
        // run with the link not ready and prove nothing about a zero handle.
        data.LinkReady = true;
        data.LinkHandle = handle;
    }
    // Checked after both rounds, so it covers opening the windows as well as acting in them.
    EXPECT_TRUE(module.Requests().empty());
}

// A null data pointer is a different case from a dead link: the status stays empty instead of
// showing kNotInitialised.
TEST_F(LiveWindowsTest, WithoutDataEveryActionDoesNothing) {
    for (const WindowAction& action : kActions) {
        SCOPED_TRACE(action.name);
        std::unique_ptr<QDialog> form = action.open(nullptr);
        action.act(form.get());
        EXPECT_EQ(Status(form.get()), "");
        ExpectValuesUntouched(form.get(), action);
    }
    EXPECT_TRUE(module.Requests().empty());
}

// A measuring pass runs with the timer off, so the early return for a missing link must not leave
// it stopped. Without a further tick the window would not notice that the link has come up.
TEST_F(LiveWindowsTest, TheAnalogTimerKeepsRunningWithoutALink) {
    data.LinkReady = false;
    auto form = ShowOn<TForm3>(&data);
    static_cast<TForm3*>(form.get())->Timer1Timer();
    EXPECT_TRUE(Timer1(form.get())->isActive());
}

// A window with a timer: its interval, and how it is closed.
struct TimedWindow {
    const char* name;
    std::function<std::unique_ptr<QDialog>(TData*)> open;
    // In milliseconds, the unit of QTimer::interval.
    int interval;
};
const TimedWindow kTimedWindows[] = {
    {"analog inputs", ShowOn<TForm3>, 500},
    {"digital inputs", ShowOn<TForm11>, 100},
    {"status register", ShowOn<TForm15>, 500},
};

TEST_F(LiveWindowsTest, TimersRunFromCreationAndStopWhenTheWindowCloses) {
    const std::function<void(QDialog*)> closes[] = {
        [](QDialog* form) { Click(form, "Button1"); },
        [](QDialog* form) { form->close(); },  // the close box
    };
    for (const TimedWindow& window : kTimedWindows) {
        for (const auto& close : closes) {
            SCOPED_TRACE(window.name);
            std::unique_ptr<QDialog> form = window.open(&data);
            QTimer* timer = Timer1(form.get());
            EXPECT_EQ(timer->interval(), window.interval);
            EXPECT_TRUE(timer->isActive());
            // Closing hides the dialog while the unique_ptr still owns it, so form and timer can
            // be read afterwards. A window that deleted itself on close would break these reads
            // and be deleted twice.
            close(form.get());
            EXPECT_FALSE(form->isVisible());
            EXPECT_FALSE(timer->isActive());
        }
    }
}

TEST_F(LiveWindowsTest, TheOnePanelOfEachStatusBarTakesTheFullWidthAndShowsWholeTexts) {
    // The longest text of the libraries' result codes.
    constexpr uint32_t kLongText = drivers::rcDeviceNotConfigured;
    for (const WindowAction& action : kActions) {
        SCOPED_TRACE(action.name);
        std::unique_ptr<QDialog> form = action.open(&data);
        auto* bar = Find<QStatusBar>(form.get(), QStringLiteral("StatusBar1"));
        EXPECT_EQ(StatusPanel(bar, 1), nullptr);
        QLabel* panel = StatusPanel(bar, 0);
        ASSERT_NE(panel, nullptr);
        // Reads the current text at each call, so it serves for the short and the long text. The
        // last check compares the text's advance with the space inside the panel, which shows that
        // nothing is cut off.
        auto fullWidthAndWhole = [&] {
            EXPECT_EQ(bar->width(), form->width());
            EXPECT_GE(panel->width(), bar->width() - 12);
            EXPECT_GE(panel->contentsRect().width(),
                      panel->fontMetrics().horizontalAdvance(panel->text()));
        };
        panel->setText(QString::fromUtf8(kLinkNotInitialisedText));
        fullWidthAndWhole();

        const int width = form->width();
        // Request numbers count from 1 since the log was cleared, so the size plus one is the next
        // request: with an empty log, request 1.
        module.FailRequestAt(static_cast<int>(module.Requests().size()) + 1, kLongText);
        action.act(form.get());
        EXPECT_EQ(Status(form.get()), ResultStatus(kLongText));
        fullWidthAndWhole();
        // The window itself has to grow for the long text, not just squeeze it into the width it
        // had for the short one.
        EXPECT_GT(form->width(), width);
        module.ClearLog();
    }
}

// The owner becomes the Qt parent, yet the unique_ptr deletes the window. The window must
// therefore go first, as it does at the end of each loop round, while the owner is still alive.
template <class T>
std::unique_ptr<QDialog> OpenOver(QWidget* owner) {
    auto window = std::make_unique<T>(owner);
    window->show();
    return window;
}

TEST(LiveWindowsView, EachOpensWithAFixedBorderCentredOnTheScreen) {
    // The main window that opens them lies in a corner of the screen, not in its middle.
    QWidget owner;
    // The owner's centre is near (129, 89), so a dialog centred on its parent instead of the
    // screen would miss the check below.
    owner.setGeometry(10, 10, 240, 160);
    owner.show();
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>(QWidget*)>> windows[] = {
        {"analog inputs", OpenOver<TForm3>},
        {"digital inputs", OpenOver<TForm11>},
        {"digital outputs", OpenOver<TForm9>},
        {"status register", OpenOver<TForm15>},
    };
    for (const auto& [name, open] : windows) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> form = open(&owner);
        EXPECT_EQ(form->minimumSize(), form->maximumSize());
        const QPoint screenCentre = form->screen()->availableGeometry().center();
        // The Manhattan length adds the horizontal and vertical offsets; two pixels leave room for
        // rounding when odd sizes are halved.
        EXPECT_LE((form->frameGeometry().center() - screenCentre).manhattanLength(), 2)
            << form->frameGeometry().center().x() << "," << form->frameGeometry().center().y();
    }
}

TEST(OkamAINView, RowTitlesBesideTheValuesOnAWhitePanel) {
    TForm3 form;
    form.show();
    EXPECT_EQ(form.objectName(), QStringLiteral("Form3"));
    EXPECT_EQ(form.windowTitle().toStdString(), "Okamžité hodnoty analogových vstupů");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(LabelText(&form, 9), "Hodnota");
    auto* panel = Find<QFrame>(&form, QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    // The colours of an edit box: white in the light theme the tests run in.
    EXPECT_EQ(panel->backgroundRole(), QPalette::Base);
    EXPECT_EQ(panel->palette().color(panel->backgroundRole()), QColor(Qt::white));
    for (int i = 0; i < TForm3::kInputs; ++i) {
        SCOPED_TRACE(i);
        // Titles are numbered from 1 and values from 18, inputs from 0: input 2 has Label3 and
        // Label20.
        QLabel* title = Label(&form, i + 1);
        QLabel* value = Label(&form, 18 + i);
        ASSERT_TRUE(title && value);
        EXPECT_EQ(title->text(), QStringLiteral("Vstup %1").arg(i));
        EXPECT_EQ(value->text(), QString());
        EXPECT_EQ(value->parentWidget(), panel);
        EXPECT_TRUE(value->alignment() & Qt::AlignRight);
        // The value is a child of the panel, so both centres are mapped to the form before their
        // heights are compared.
        EXPECT_EQ(title->mapTo(&form, title->rect().center()).y(),
                  value->mapTo(&form, value->rect().center()).y());
        if (i > 0) {
            // Label 17 + i is the value one row up: for input 1 it is Label18, the value of input
            // 0.
            EXPECT_GT(value->y(), Label(&form, 17 + i)->y());
        }
    }
    EXPECT_EQ(Find<QPushButton>(&form, QStringLiteral("Button1"))->text(),
              QStringLiteral("Cancel"));
    EXPECT_FALSE(form.UnitsKnown);
    EXPECT_EQ(form.ModuleAddressCopy, 0);
}

}  // namespace
}  // namespace live_test
