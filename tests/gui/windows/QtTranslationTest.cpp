// Qt's own texts in Czech, as the program installs them at its start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <memory>

#include "ui/QtTranslation.h"

namespace {

TEST(QtTranslation, TheContextMenuOfAnEditBoxIsCzech) {
    // Stops here if the translation can't be installed, since the Czech texts below depend on it.
    ASSERT_TRUE(InstallQtCzechTranslation(*QApplication::instance()))
        << "qtbase_cs.qm is missing: scripts/setup installs it";
    QLineEdit edit;
    // The caller owns this menu. Declared after the edit box, it is destroyed first.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // An action's text may carry its shortcut after a tab; only the part before it is kept,
    // including the & of the mnemonic.
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(texts.contains(QStringLiteral("&Zpět"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Kopírovat"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Vložit"))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Select All"))) << texts.join('|').toStdString();
}

}  // namespace
