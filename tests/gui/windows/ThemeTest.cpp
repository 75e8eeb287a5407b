// The nine windows and the main window in a dark desktop theme, and the texts of the module
// and the libraries shown as they come, never as markup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include "link/Dekl.h"
#include "main/Hlavni.h"
#include "main/Pripojeni.h"
#include "tests/gui/windows/WindowCases.h"
#include "tests/support/InProcessLinkTest.h"
#include "tests/support/ModuleRecords.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowOnData.h"

namespace windows_test {
namespace {

// A dark theme as a dark desktop gives it: light text on dark backgrounds, edit boxes too.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    return p;
}

// The Fusion style in its own light colours or in a dark palette while it lives; the
// application's style and palette afterwards.
class ThemeScope {
  public:
    explicit ThemeScope(bool dark)
        : style_(QApplication::style()->name()), palette_(QApplication::palette()) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    }
    ~ThemeScope() {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
    }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

  private:
    QString style_;
    QPalette palette_;
};

// How far apart two colours are in lightness (0-255): text needs a clear difference.
int LightnessGap(const QColor& a, const QColor& b) {
    return std::abs(a.lightness() - b.lightness());
}
constexpr int kReadableGap = 100;

// Every label drawn on a widget that paints its own background (a value panel, the connection
// status) has a text colour clearly apart from that background. Returns how many it checked.
int ExpectReadableLabels(QWidget& window) {
    int checked = 0;
    for (QWidget* filled : window.findChildren<QWidget*>()) {
        if (!filled->autoFillBackground()) continue;
        const QColor background = filled->palette().color(filled->backgroundRole());
        QList<QLabel*> labels = filled->findChildren<QLabel*>();
        if (auto* self = qobject_cast<QLabel*>(filled)) labels << self;
        for (QLabel* label : labels) {
            const QColor text = label->palette().color(label->foregroundRole());
            EXPECT_GE(LightnessGap(text, background), kReadableGap)
                << window.objectName().toStdString() << " " << label->objectName().toStdString()
                << " text " << text.name().toStdString() << " on "
                << background.name().toStdString();
            ++checked;
        }
    }
    return checked;
}

class ThemeTest : public InProcessLinkTest, public ::testing::WithParamInterface<WindowCase> {
  protected:
    void SetUp() override {
        InProcessLinkTest::SetUp();
        OpenLink();
    }
};

TEST_P(ThemeTest, EveryValueIsReadableInALightAndADarkTheme) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ThemeScope theme(dark);
        std::unique_ptr<QDialog> window = GetParam().Open(&data);
        StopTimers(*window);
        const int checked = ExpectReadableLabels(*window);
        // The live windows with values and the connection dialog have panels to check.
        const std::string name = GetParam().Name;
        const bool hasPanels =
            name == "Form2" || name == "Form3" || name == "Form11" || name == "Form15";
        EXPECT_EQ(checked > 0, hasPanels) << checked;
    }
}

// Every status panel, and the connection dialog's message panel, shows "<b>x" as it stands.
TEST_P(ThemeTest, PanelsShowTextsAsPlainText) {
    std::unique_ptr<QDialog> window = GetParam().Open(&data);
    StopTimers(*window);
    QList<QLabel*> panels;
    for (QStatusBar* bar : window->findChildren<QStatusBar*>())
        panels << bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    if (auto* dialog = qobject_cast<TForm2*>(window.get())) panels << dialog->Panel1;
    ASSERT_FALSE(panels.isEmpty());
    for (QLabel* panel : panels) {
        panel->setText(QStringLiteral("<b>x"));
        EXPECT_EQ(panel->textFormat(), Qt::PlainText) << panel->objectName().toStdString();
        // As markup it would be one bold "x"; as plain text it needs room for all four signs.
        EXPECT_GE(panel->sizeHint().width(),
                  panel->fontMetrics().horizontalAdvance(QStringLiteral("<b>x")));
    }
}

INSTANTIATE_TEST_SUITE_P(NineWindows, ThemeTest, ::testing::ValuesIn(AllWindows()),
                         [](const auto& info) { return std::string(info.param.Name); });

// A module whose identity looks like markup: the connection dialog shows it literally.
using IdentityTest = InProcessLinkTest;

TEST_F(IdentityTest, AnIdentityThatLooksLikeMarkupIsShownLiterally) {
    module.Model().SetIdentity("<b>x&lt;", "<i>");
    data.ModuleAddress = test_support::kModuleAddress;
    auto dialog = ShowOn<TForm2>(&data);
    dialog->Button1Click();
    ASSERT_TRUE(data.LinkUsable()) << dialog->Panel1->text().toStdString();
    uint32_t handle = data.LinkHandle;
    LinkClose(data.Kind, &handle);
    EXPECT_TRUE(dialog->Panel1->text().contains(QStringLiteral("<b>x&lt; v.<i>")))
        << dialog->Panel1->text().toStdString();
    EXPECT_EQ(dialog->Panel1->textFormat(), Qt::PlainText);
}

TEST(MainWindowTheme, StatusPanelsShowTextsAsPlainText) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    TForm1 form(dir.Path());
    const auto panels =
        form.StatusBar1->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 4);
    for (QLabel* panel : panels) EXPECT_EQ(panel->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace windows_test
