#pragma once
// The text for a result code that has none of its own, from a library as from the adapter.
constexpr const char* kUnknownCodeText = "neznámý chybový kód";
