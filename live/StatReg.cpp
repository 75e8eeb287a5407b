#include "live/StatReg.h"

#include <QPushButton>

#include "link/StatusRegister.h"
#include "link/Txxx417.h"
#include "live/LinkStatus.h"

namespace {

constexpr int kTickMs = 500;

// The register bits that have a meaning; all others are shown as "---".
std::array<QString, SignalGrid::kSignals> RegisterBitNames() {
    std::array<QString, SignalGrid::kSignals> names;
    for (int bit = 0; bit < SignalGrid::kSignals; ++bit)
        names[static_cast<std::size_t>(bit)] = QString::fromLatin1(rqlink::StatusBitName(bit));
    return names;
}

}  // namespace

TForm15::TForm15(QWidget* parent)
    : SignalWordWindow(parent, QStringLiteral("Form15"), QStringLiteral("Status registr"),
                       RegisterBitNames(), {ReadStatus, 0, kTickMs},
                       {QStringLiteral("Vynulovat")}) {
    Button2 = LeftButton(0);
    connect(Button2, &QPushButton::clicked, this, &TForm15::Button2Click);
}

void TForm15::Button2Click() {
    if (!LinkUsableOrReport(Data, StatusBar1)) return;
    uint8_t B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0, Result = 0;
    ReplyBuffer reply{};
    ModuleRequest(Data->Kind, Data->LinkHandle, ModuleAddressCopy, ClearStatus, 0, B0, B1, B2, B3,
                  B4, Result, reply);
    const QString status = ResultStatusText(Data->Kind, Result);
    // A good clear shows nothing: the next tick shows the register as the module reports it.
    if (Result != 0) ShowStatus(StatusBar1, status);
}
