#include "main/Hlavni.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <algorithm>
#include <iostream>
#include <new>
#include <utility>

#include "calibration/Kalibrace.h"
#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "live/OkamAIN.h"
#include "live/OkamDIN.h"
#include "live/OkamDOUT.h"
#include "live/StatReg.h"
#include "main/Pripojeni.h"
#include "settings/NastavAIN.h"
#include "settings/NastavAdr.h"
#include "settings/NastavDIO.h"
#include "ui/ScreenCentre.h"
#include "ui/StatusPanels.h"

namespace {

// Status bar panel widths in pixels; the last panel takes the rest of the bar.
constexpr int kPanelWidths[] = {140, 80, 120, 50};
constexpr int kLastPanel = 3;

TForm1::DataAllocatorFn& DataAllocator() {
    static TForm1::DataAllocatorFn allocator;
    return allocator;
}

TData* AllocateData() {
    const TForm1::DataAllocatorFn& allocator = DataAllocator();
    if (allocator) return allocator();
    return new (std::nothrow) TData;
}

// A program started from a desktop menu has no terminal: a settings file that cannot be
// written is also said in a message box, naming the file and the cause.
void ShowSettingsNotSaved(QWidget* parent, const std::string& error) {
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("RQ-270"),
        QStringLiteral("Nastavení připojení nelze uložit.\n\n") + QString::fromStdString(error),
        QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("SettingsNotSavedBox"));
    box.exec();
}

}  // namespace

void TForm1::SetDataAllocator(DataAllocatorFn allocator) {
    DataAllocator() = std::move(allocator);
}

TForm1::TForm1(std::string settingsDirectory, QWidget* parent)
    : QMainWindow(parent), settingsDirectory_(std::move(settingsDirectory)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(" RQ-270 (v.1.03) -  nastavení modulu"));
    BuildMenu();

    // The last panel takes the rest of the bar (at least its 50 pixels), so the text of a
    // failed start is seen whole.
    StatusBar1 = MakeStatusBar(this, {kPanelWidths[0], kPanelWidths[1], kPanelWidths[2], 0});
    StatusPanel(StatusBar1, kLastPanel)->setMinimumWidth(kPanelWidths[kLastPanel]);
    setStatusBar(StatusBar1);
    SetStatusText(StatusBar1, 0, QStringLiteral(" Modul"));
    SetStatusText(StatusBar1, 1, QStringLiteral(" Adresa"));
    SetStatusText(StatusBar1, 2, QStringLiteral(" Rychlost"));
    SetStatusText(StatusBar1, kLastPanel, QString());

    resize(600, 400);
    CentreOnScreen(this);
    FormCreate();
}

TForm1::~TForm1() {
    // A window destroyed without being closed still saves the settings and releases the link.
    FormClose();
}

void TForm1::BuildMenu() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    auto command = [this](QWidget* menu, const char* name, const QString& caption,
                          void (TForm1::*handler)()) {
        auto* action = new QAction(caption, menu);
        action->setObjectName(QLatin1String(name));
        menu->addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    auto submenu = [this](const char* name, const QString& caption) {
        auto* menu = new QMenu(caption, MainMenu1);
        menu->setObjectName(QLatin1String(name));
        menu->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
        MainMenu1->addMenu(menu);
        return menu;
    };

    Pipojen1 = command(MainMenu1, "Pipojen1", QStringLiteral("&Připojení"), &TForm1::Pipojen1Click);

    Nastaven1 = submenu("Nastaven1", QStringLiteral("&Nastavení"));
    AdresaRychlost1 = command(Nastaven1, "AdresaRychlost1", QStringLiteral("Adresa, rychlost"),
                              &TForm1::AdresaRychlost1Click);
    NastavAIN1 = command(Nastaven1, "NastavAIN1", QStringLiteral("Analogové vstupy"),
                         &TForm1::NastavAIN1Click);
    NastavDIO1 = command(Nastaven1, "NastavDIO1", QStringLiteral("Digitální vstupy/výstupy"),
                         &TForm1::NastavDIO1Click);
    Kalibracevstup1 = command(Nastaven1, "Kalibracevstup1", QStringLiteral("Kalibrace vstupů"),
                              &TForm1::Kalibracevstup1Click);

    Okamithodnoty1 = submenu("Okamithodnoty1", QStringLiteral("&Okamžité hodnoty"));
    OkamAIN2 = command(Okamithodnoty1, "OkamAIN2", QStringLiteral("Analogové vstupy"),
                       &TForm1::OkamAIN2Click);
    OkamDIN2 = command(Okamithodnoty1, "OkamDIN2", QStringLiteral("Digitální vstupy"),
                       &TForm1::OkamDIN2Click);
    OkamDOUT1 = command(Okamithodnoty1, "OkamDOUT1", QStringLiteral("Digitální výstupy"),
                        &TForm1::OkamDOUT1Click);
    Statusregistr1 = command(Okamithodnoty1, "Statusregistr1", QStringLiteral("Status registr"),
                             &TForm1::Statusregistr1Click);

    Konec2 = command(MainMenu1, "Konec2", QStringLiteral("&Konec"), &TForm1::Konec2Click);
}

void TForm1::FormCreate() {
    Data = AllocateData();
    if (Data == nullptr) {
        ShowPanel(kLastPanel,
                  QStringLiteral(" ") + QStringLiteral("Nelze vytvořit datové struktury programu"));
        return;
    }
    SetDefaults(Data);
    ReadSettings(Data, settingsDirectory_);
}

void TForm1::FormClose() {
    if (closed_) return;
    closed_ = true;
    if (Data == nullptr) return;

    // A settings file that cannot be written must not keep the link open or the program
    // running; the user learns of it on standard error and in a message box.
    std::string error;
    if (!WriteSettings(Data, settingsDirectory_, error)) {
        std::cerr << "W_RQ270: " << error << std::endl;
        ShowSettingsNotSaved(this, error);
    }
    if (Data->LinkUsable()) {
        uint32_t handle = Data->LinkHandle;
        LinkClose(Data->Kind, &handle);
    }
    delete Data;
    Data = nullptr;
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::ShowPanel(int panel, const QString& text) {
    SetStatusText(StatusBar1, panel, text);
    // The widths were chosen for a smaller font than ours: a panel widens rather than cut off
    // the module's name or a long speed.
    QLabel* label = StatusPanel(StatusBar1, panel);
    const int width = std::max(kPanelWidths[panel], label->sizeHint().width());
    if (panel == kLastPanel) {
        label->setMinimumWidth(width);  // and takes the rest of the bar
    } else {
        label->setFixedWidth(width);
    }
}

void TForm1::ShowLinkPanels() {
    ShowPanel(0, QStringLiteral(" Modul  ") + QString::fromStdString(Data->ModuleName));
    ShowPanel(1, QStringLiteral(" Adresa  ") + QString::number(Data->ModuleAddress));
    ShowPanel(
        2, QStringLiteral(" Rychlost  ") + QString::number(Data->BaudRate) + QStringLiteral("Bd"));
}

void TForm1::Pipojen1Click() {
    if (Data == nullptr) return;
    OpenDialog<TForm2>();
    // Whatever happened in the dialog, the panels show the state it left.
    ShowLinkPanels();
}

void TForm1::AdresaRychlost1Click() {
    OpenDialog<TForm12>();
}

void TForm1::NastavAIN1Click() {
    OpenDialog<TForm13>();
}

void TForm1::NastavDIO1Click() {
    OpenDialog<TForm14>();
}

void TForm1::Kalibracevstup1Click() {
    OpenDialog<TForm6>();
}

void TForm1::OkamAIN2Click() {
    OpenDialog<TForm3>();
}

void TForm1::OkamDIN2Click() {
    OpenDialog<TForm11>();
}

void TForm1::OkamDOUT1Click() {
    OpenDialog<TForm9>();
}

void TForm1::Statusregistr1Click() {
    OpenDialog<TForm15>();
}

void TForm1::Konec2Click() {
    close();
}
