/*
 * Supplies the tables that the transfer tests compare against and builds expected configuration
 * images from them. Items, Percent and Values run in parallel, and their order is the order of
 * transfer. An item pairs a module address with a byte index in TModuleConfig. The tables are
 * function-local statics, built on first use, so references and pointers to them stay valid.
 */
#include "tests/gui/settings/DialogCases.h"

#include "settings/NastavAIN.h"
#include "settings/NastavAdr.h"
#include "settings/NastavDIO.h"

namespace settings_test {

namespace {
template <typename T>
std::unique_ptr<ConfigDialog> Make() {
    return std::make_unique<T>();
}
}  // namespace

const DialogCase& Form12Case() {
    static const DialogCase c{"Form12", &Make<TForm12>, {{63, 0}, {62, 1}}, {50, 100}, {200, 7}};
    return c;
}

const DialogCase& Form13Case() {
    static const DialogCase c{"Form13",
                              &Make<TForm13>,
                              {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {16, 8}},
                              {14, 28, 42, 57, 71, 85, 100},
                              {22, 4, 16, 1, 5, 0x13, 3}};
    return c;
}

// Percentages are rounded down: item 5 of 12 gives 41.
const DialogCase& Form14Case() {
    static const DialogCase c{
        "Form14",
        &Make<TForm14>,
        {{32, 17},
         {35, 18},
         {38, 19},
         {41, 20},
         {33, 9},
         {36, 10},
         {39, 11},
         {42, 12},
         {34, 13},
         {37, 14},
         {40, 15},
         {43, 16}},
        {8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100},
        {0x80, 0x01, 0x5A, 0xC3, 0x0F, 0xF0, 0x33, 0x01, 0x00, 0x7E, 0x81, 0x24}};
    return c;
}

std::vector<DialogCase> AllDialogs() {
    return {Form12Case(), Form13Case(), Form14Case()};
}

TModuleConfig WithValues(const DialogCase& c, TModuleConfig base) {
    for (std::size_t i = 0; i < c.Items.size(); ++i) base.Bytes.at(c.Items[i].Byte) = c.Values[i];
    return base;
}

// Item k itself is left out: k = 3 copies two bytes, k = 1 none.
TModuleConfig TakeItemsBefore(const DialogCase& c, int k, TModuleConfig base,
                              TModuleConfig source) {
    for (int i = 0; i < k - 1; ++i)
        base.Bytes.at(c.Items[i].Byte) = source.Bytes.at(c.Items[i].Byte);
    return base;
}

}  // namespace settings_test
