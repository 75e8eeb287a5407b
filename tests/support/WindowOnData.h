#pragma once
// A window of the program shown on `data`, as the main window opens it but without the
// modal loop, so the test can act on it.
#include <memory>

struct TData;

template <class T>
std::unique_ptr<T> ShowOn(TData* data) {
    auto window = std::make_unique<T>();
    window->Data = data;
    window->show();
    return window;
}
