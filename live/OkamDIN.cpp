/*
 * Configures the shared signal window for the digital inputs; ticking, requests and display run in
 * the base class.
 */
#include "live/OkamDIN.h"

#include "link/Txxx417.h"
#include "ui/Utf8.h"

namespace {

constexpr int kTickMs = 100;

// Index i must stay the signal number, since the grid pairs names[i] with bit i.
std::array<QString, SignalGrid::kSignals> InputNames() {
    std::array<QString, SignalGrid::kSignals> names;
    for (int i = 0; i < SignalGrid::kSignals; ++i) {
        names[static_cast<size_t>(i)] = QStringLiteral("DIN%1").arg(i);
    }
    return names;
}

}  // namespace

TForm11::TForm11(QWidget* parent)
    : SignalWordWindow(parent, QStringLiteral("Form11"),
                       Utf8("Okamžité hodnoty digitálních vstupů"), InputNames(),
                       {ReadChannel, kDigitalChannel, kTickMs}) {}
