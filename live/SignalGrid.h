#pragma once
// 32 one-bit signals in four columns of eight, each name beside its value: names in
// Label1-Label32, values in Label33-Label64 on the white panels Panel1-Panel4.
#include <QWidget>
#include <array>
#include <cstdint>

#include "link/Txxx417.h"

class QLabel;

class SignalGrid : public QWidget {
  public:
    static constexpr int kSignals = kSignalCount;
    static constexpr int kRows = 8;

    // Signal i is named names[i]; every value starts as "0".
    SignalGrid(const std::array<QString, kSignals>& names, QWidget* parent);

    // Bit k of the n-th byte (n = 0 for b1 up to 3 for b4) is signal 8n+k; labels are set
    // in ascending order.
    void ShowBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

  private:
    std::array<QLabel*, kSignals> values_{};
};
