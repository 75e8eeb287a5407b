#pragma once
// What the tests of the studio's configuration page share: the window opened on the page,
// waiting for a transfer to end, and the page's table read back.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <string>
#include <vector>

#include "studio/ConfigPage.h"
#include "studio/StudioWindow.h"
#include "tests/studio/StudioFixture.h"

namespace studio_test {

class ConfigPageFixture : public StudioBothPaths {
  protected:
    // A transfer over the pseudo-terminal at 9600 Bd, read and written in full, with room.
    static constexpr int kPageWaitMs = 20000;

    // Shows the window on the page, and waits for the module's identity.
    void Open(studio::StudioWindow& window) {
        ShowOnPage(window, QStringLiteral("&Konfigurace"));
        STUDIO_WAIT_EQ(window.IdentityPanel->text(), QStringLiteral("RQ-270   v.1.03"),
                       kPageWaitMs);
        window.Views->setCurrentWidget(window.Config);
    }
    void Done(studio::ConfigPage& page) {
        STUDIO_WAIT_FOR(!page.Busy(), kPageWaitMs) << page.StateLabel->text().toStdString();
    }
    // The keys of the rows marked as differing from the file.
    static std::vector<std::string> Marked(const studio::ConfigPage& page) {
        std::vector<std::string> keys;
        for (int row = 0; row < page.Table->rowCount(); ++row) {
            if (page.Table->item(row, studio::ConfigPage::DiffColumn)->text() ==
                QStringLiteral("≠"))
                keys.push_back(
                    page.Table->item(row, studio::ConfigPage::KeyColumn)->text().toStdString());
        }
        return keys;
    }
    // The row of `key`, -1 when the table has none.
    static int RowOf(const studio::ConfigPage& page, const std::string& key) {
        for (int row = 0; row < page.Table->rowCount(); ++row)
            if (page.Table->item(row, studio::ConfigPage::KeyColumn)->text().toStdString() == key)
                return row;
        return -1;
    }
    // The question the restore button asks, once it is shown.
    static QMessageBox* Question(studio::ConfigPage& page) {
        QMessageBox* box = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                box = page.findChild<QMessageBox*>(QStringLiteral("RestoreQuestion"));
                return box != nullptr && box->isVisible();
            },
            5000);
        EXPECT_TRUE(shown) << "no question before the restore";
        return shown ? box : nullptr;
    }
    // The restore button pressed and its question answered with "Obnovit".
    static void RestoreAsked(studio::ConfigPage& page) {
        QTest::mouseClick(page.RestoreButton, Qt::LeftButton);
        QMessageBox* box = Question(page);
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("RestoreYes")),
                          Qt::LeftButton);
    }
    // The module backed up to the file `name` in the test's folder, then loaded as the file
    // to compare and restore.
    void BackUpAndLoad(studio::ConfigPage& page, const std::string& name) {
        page.Backup(QString::fromStdString(dir.File(name)));
        Done(page);
        ASSERT_TRUE(page.LoadFile(QString::fromStdString(dir.File(name))));
    }
};

}  // namespace studio_test
