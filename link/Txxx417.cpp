#include "link/Txxx417.h"

#include <utility>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "protocol/UnknownCode.h"

// ---------------------------------------------------------------------------------------------
// File loader

rqlink::FileLibraryLoader::FileLibraryLoader(std::string directory)
    : directory_(std::move(directory)) {
    if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
}

void* rqlink::FileLibraryLoader::Load(const std::string& fileName) {
    auto* library = new platform::DynamicLibrary;
    if (!library->Load(directory_ + fileName)) {
        delete library;
        return nullptr;
    }
    return library;
}

void* rqlink::FileLibraryLoader::Symbol(void* module, const std::string& exportName) {
    return static_cast<platform::DynamicLibrary*>(module)->Symbol(exportName);
}

void rqlink::FileLibraryLoader::Unload(void* module) {
    delete static_cast<platform::DynamicLibrary*>(module);
}

// ---------------------------------------------------------------------------------------------
// Adapter state: one loaded library at a time and its entry points.

namespace {

struct EntryPoints {
    TVersionFn Version = nullptr;
    void* Init = nullptr;  // its arguments depend on the kind
    TSetConfigFn SetConfig = nullptr;
    TGetConfigFn GetConfig = nullptr;
    TSendFn Send = nullptr;
    TDoneFn Done = nullptr;
    TErrorFn Error = nullptr;
};

struct Adapter {
    rqlink::LibraryLoader* loader = nullptr;  // nullptr: the file loader
    void* module = nullptr;
    EntryPoints entry;
    bool initFailed = false;  // the bound library holds no open link
    // Libraries of links that were opened and never closed. Their links may still be in use,
    // so they are never unloaded; kept here so they stay reachable.
    std::vector<void*> openLinks;
    // The libraries may keep the address of the block they were initialised with.
    LinkParamBlock params{};
};

Adapter& State() {
    // Never destroyed: a library may still be loaded while the program ends.
    static Adapter* adapter = new Adapter;
    return *adapter;
}

rqlink::LibraryLoader& CurrentLoader() {
    static rqlink::FileLibraryLoader fileLoader;
    Adapter& adapter = State();
    return adapter.loader != nullptr ? *adapter.loader : fileLoader;
}

// Forgets the bound entry points. A library whose Init failed holds no link and is released
// here, so a second LinkOpen after a failed one does not leave it mapped for good.
void ForgetLibrary(Adapter& adapter) {
    if (adapter.module != nullptr) {
        if (adapter.initFailed) {
            CurrentLoader().Unload(adapter.module);
        } else {
            adapter.openLinks.push_back(adapter.module);
        }
    }
    adapter.module = nullptr;
    adapter.entry = EntryPoints();
    adapter.initFailed = false;
}

bool KindInRange(uint8_t kind) {
    return kind < kInterfaceKindCount;
}

template <typename Fn>
Fn As(void* address) {
    return reinterpret_cast<Fn>(address);
}

uint32_t CallInit(uint8_t kind, void* init, uint32_t* handle, const LinkParamBlock& params) {
    switch (kind) {
        case ikStandardCom:
        case ikIsaCard:
            return As<TInitValueFn>(init)(handle, params[0]);
        case ikPciCard:
        case ikUsbConverter:
            return As<TInitPlainFn>(init)(handle);
        default:
            return As<TInitParamsFn>(init)(handle, params.data());
    }
}

}  // namespace

void rqlink::SetLibraryLoader(rqlink::LibraryLoader* loader) {
    Adapter& adapter = State();
    if (loader == adapter.loader) return;
    // The modules belong to the old loader; only it can release them.
    rqlink::LibraryLoader& old = CurrentLoader();
    if (adapter.module != nullptr) old.Unload(adapter.module);
    for (void* module : adapter.openLinks) old.Unload(module);
    adapter.openLinks.clear();
    adapter.module = nullptr;
    adapter.entry = EntryPoints();
    adapter.initFailed = false;
    adapter.loader = loader;
}

// ---------------------------------------------------------------------------------------------
// Operations

uint32_t LinkOpen(uint8_t kind, uint32_t* handle, const LinkParamBlock& params) {
    Adapter& adapter = State();
    adapter.params = params;
    ForgetLibrary(adapter);
    if (!KindInRange(kind)) return kResultNotBound;

    rqlink::LibraryLoader& loader = CurrentLoader();
    void* module = loader.Load(kInterfaceLibraryFiles[kind]);
    if (module == nullptr) return kResultLoadFailed + kind;

    // All seven or none.
    const std::string prefix = kInterfaceExportPrefixes[kind];
    void* found[7];
    bool complete = true;
    for (int i = 0; i < 7; ++i) {
        found[i] = loader.Symbol(module, prefix + kExportSuffixes[i]);
        complete = complete && found[i] != nullptr;
    }
    if (!complete) {
        loader.Unload(module);
        return kResultFaultyLibrary + kind;
    }
    adapter.module = module;
    adapter.entry.Version = As<TVersionFn>(found[0]);
    adapter.entry.Init = found[1];
    adapter.entry.SetConfig = As<TSetConfigFn>(found[2]);
    adapter.entry.GetConfig = As<TGetConfigFn>(found[3]);
    adapter.entry.Send = As<TSendFn>(found[4]);
    adapter.entry.Done = As<TDoneFn>(found[5]);
    adapter.entry.Error = As<TErrorFn>(found[6]);

    // The library stays bound whatever Init returns; a failed one is released on the next open.
    const uint32_t result = CallInit(kind, adapter.entry.Init, handle, adapter.params);
    adapter.initFailed = result != kResultOk;
    return result;
}

uint32_t LinkSetConfig(uint8_t kind, uint32_t handle, uint32_t speed, uint32_t timeMs,
                       uint32_t mode) {
    const EntryPoints& entry = State().entry;
    if (!KindInRange(kind) || entry.SetConfig == nullptr) return kResultNotBound;
    return entry.SetConfig(handle, speed, timeMs, mode);
}

uint32_t LinkSend(uint8_t kind, uint32_t handle, const RequestRecord* request, ReplyBuffer* reply,
                  uint32_t* extra, uint32_t* result) {
    const EntryPoints& entry = State().entry;
    if (!KindInRange(kind) || entry.Send == nullptr) return kResultNotBound;
    return entry.Send(handle, request != nullptr ? request->data() : nullptr,
                      reply != nullptr ? reply->data() : nullptr, extra, result);
}

uint32_t LinkClose(uint8_t kind, uint32_t* handle) {
    Adapter& adapter = State();
    if (!KindInRange(kind) || adapter.entry.Done == nullptr) return kResultNotBound;
    const uint32_t result = adapter.entry.Done(handle);
    CurrentLoader().Unload(adapter.module);
    adapter.module = nullptr;
    adapter.entry = EntryPoints();
    adapter.initFailed = false;
    return result;
}

uint32_t LinkErrorText(uint8_t kind, uint32_t code, CharArray& text) {
    if (code < kResultLoadFailed) {
        const EntryPoints& entry = State().entry;
        if (!KindInRange(kind) || entry.Error == nullptr) return kResultNotBound;
        return entry.Error(code, text.data());
    }
    // The adapter's own codes name the library of the code, whatever the kind argument.
    std::string message = kUnknownCodeText;
    if (code < kResultLoadFailed + kInterfaceKindCount) {
        message = std::string("chyba inicializace knihovny ") +
                  kInterfaceLibraryFiles[code - kResultLoadFailed];
    } else if (code >= kResultFaultyLibrary && code < kResultFaultyLibrary + kInterfaceKindCount) {
        message =
            std::string("chybná knihovna ") + kInterfaceLibraryFiles[code - kResultFaultyLibrary];
    }
    TextToCharArray(message, text);
    return kResultOk;
}

std::string rqlink::LinkResultText(uint8_t kind, uint32_t code) {
    CharArray text{};
    LinkErrorText(kind, code, text);
    return CharArrayToText(text);
}

// ---------------------------------------------------------------------------------------------
// Module requests

void ModuleRequest(uint8_t Kind, uint32_t LinkHandle, uint8_t moduleAddress, uint8_t Command,
                   uint8_t Channel, uint8_t& B0, uint8_t& B1, uint8_t& B2, uint8_t& B3, uint8_t& B4,
                   uint8_t& Result, ReplyBuffer& reply) {
    if (LinkHandle == 0) return;

    RequestRecord request{};
    request[0] = moduleAddress;
    request[1] = Command;
    request[2] = Channel;
    request[3] = B0;
    request[4] = B1;
    request[5] = B2;
    request[6] = B3;
    request[7] = B4;

    uint32_t extra = 0;
    uint32_t resultWord = 0;
    const uint32_t sent = LinkSend(Kind, LinkHandle, &request, &reply, &extra, &resultWord);
    if (sent != kResultOk) resultWord = sent;

    if (resultWord == kResultOk) {
        Result = 0;
        B0 = static_cast<uint8_t>(extra);
        B1 = static_cast<uint8_t>(reply[0]);
        B2 = static_cast<uint8_t>(reply[1]);
        B3 = static_cast<uint8_t>(reply[2]);
        B4 = static_cast<uint8_t>(reply[3]);
        return;
    }
    // A failure whose low byte is 0 (256, 512, ...) must not read as success: it becomes 255,
    // a code without a text of its own.
    const auto low = static_cast<uint8_t>(resultWord);
    Result = low != 0 ? low : 255;
    B0 = B1 = B2 = B3 = B4 = 0;
}

const char* BitText(uint8_t value, uint8_t bit) {
    return bit <= 7 && (value >> bit & 1) != 0 ? "1" : "0";
}
