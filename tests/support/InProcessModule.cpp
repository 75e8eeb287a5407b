/*
 * Serves the adapter's library calls from inside the test process, with no real library file
 * behind them. The loader methods turn a file name into a token for its kind, then the token and
 * an export name into a function pointer. The functions behind those pointers are static and take
 * no context, so they reach the installed object through one global pointer, log the call and
 * answer from the object's stored state. Requests go through the injected faults and the module
 * model, in an order that decides whether the model sees them.
 */
#include "tests/support/InProcessModule.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "drivers/ResultCodes.h"
#include "protocol/ParamBlock.h"

namespace {

// Not owned. The entry points dereference it without a test, so their pointers may be called only
// while the object that set it exists.
InProcessModule* gCurrent = nullptr;

// One address per kind stands for a loaded library.
char gLibraryTokens[kInterfaceKindCount];

// The token's distance from the array's start is the kind, so &gLibraryTokens[4] gives 4. Valid
// only for a pointer that Load returned.
int KindOfModule(void* module) {
    return static_cast<int>(static_cast<char*>(module) - gLibraryTokens);
}

}  // namespace

// The seven exports of every kind. They answer for the one current InProcessModule.
struct InProcessEntryPoints {
    static uint32_t RQ_STDCALL Version(uint32_t* version) {
        gCurrent->calls_.push_back({"Version", {}});
        if (version == nullptr) return drivers::rcInvalidArgument;
        *version = 0x0103;
        return drivers::rcOk;
    }

    static uint32_t Open(uint32_t* handle) {
        InProcessModule& m = *gCurrent;
        if (handle == nullptr) return drivers::rcInvalidArgument;
        // An injected failure leaves the caller's variable and the current handle untouched and
        // uses up no handle number.
        if (m.initResult_ != drivers::rcOk) return m.initResult_;
        m.handle_ = m.nextHandle_++;
        // Zero means no handle, so the counter skips it when it wraps from 0xFFFFFFFF.
        if (m.nextHandle_ == 0) m.nextHandle_ = 1;
        *handle = m.handle_;
        return drivers::rcOk;
    }
    static uint32_t RQ_STDCALL InitValue(uint32_t* handle, uint32_t value) {
        gCurrent->calls_.push_back({"Init", {value}});
        return Open(handle);
    }
    static uint32_t RQ_STDCALL InitPlain(uint32_t* handle) {
        gCurrent->calls_.push_back({"Init", {}});
        return Open(handle);
    }
    static uint32_t RQ_STDCALL InitParams(uint32_t* handle, const uint32_t* params) {
        if (params == nullptr) {
            gCurrent->calls_.push_back({"Init", {}});
            return drivers::rcInvalidArgument;
        }
        gCurrent->calls_.push_back({"Init", {params[1], params[2]}});
        // The text is copied, so a test can read it after the caller's block is gone; a null
        // address becomes empty text, because a std::string must not be assigned from a null
        // pointer.
        const char* ip = LoadTextAddress(params);
        gCurrent->initIpText_ = ip != nullptr ? ip : "";
        return Open(handle);
    }

    // Zero is ruled out first because handle_ is itself 0 before Init and after Done, and would
    // otherwise match.
    static bool KnownHandle(uint32_t handle) { return handle != 0 && handle == gCurrent->handle_; }

    static uint32_t RQ_STDCALL SetConfig(uint32_t handle, uint32_t speed, uint32_t timeMs,
                                         uint32_t mode) {
        InProcessModule& m = *gCurrent;
        m.calls_.push_back({"SetConfig", {handle, speed, timeMs, mode}});
        // The injected result comes before the handle check and leaves the stored settings as they
        // were.
        if (m.setConfigResult_ != drivers::rcOk) return m.setConfigResult_;
        if (!KnownHandle(handle)) return drivers::rcInvalidHandle;
        m.speed_ = speed;
        m.timeMs_ = timeMs;
        m.mode_ = mode;
        return drivers::rcOk;
    }

    static uint32_t RQ_STDCALL GetConfig(uint32_t handle, uint32_t* speed, uint32_t* timeMs,
                                         uint32_t* mode) {
        InProcessModule& m = *gCurrent;
        m.calls_.push_back({"GetConfig", {handle}});
        if (!KnownHandle(handle)) return drivers::rcInvalidHandle;
        if (speed == nullptr || timeMs == nullptr || mode == nullptr) {
            return drivers::rcInvalidArgument;
        }
        *speed = m.speed_;
        *timeMs = m.timeMs_;
        *mode = m.mode_;
        return drivers::rcOk;
    }

    static uint32_t RQ_STDCALL Send(uint32_t handle, const uint32_t* request, uint32_t* reply,
                                    uint32_t* extra, uint32_t* result) {
        InProcessModule& m = *gCurrent;
        m.calls_.push_back({"Send", {handle}});
        // Counted ahead of every check, so a call with a null pointer or an unknown handle also
        // uses up a k. If the first Send has a stale handle, the next one is k = 2.
        const int k = ++m.sends_;
        if (request == nullptr || reply == nullptr || extra == nullptr || result == nullptr) {
            return drivers::rcInvalidArgument;
        }
        auto fail = [result](uint32_t code) {
            *result = code;
            return code;
        };
        if (!KnownHandle(handle)) return fail(drivers::rcInvalidHandle);

        // One request byte per 32-bit word: words 0 to 2 are address, command and channel, words 3
        // to 7 are B. The words {1, c, 0, 0, 9, 9, 0, 0} give B = {0, 9, 9, 0, 0}.
        sim::Request received;
        received.Address = static_cast<uint8_t>(request[0]);
        received.Command = static_cast<uint8_t>(request[1]);
        received.Channel = static_cast<uint8_t>(request[2]);
        for (int i = 0; i < 5; ++i) received.B[i] = static_cast<uint8_t>(request[3 + i]);
        m.requests_.push_back(received);
        if (m.delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m.delayMs_));

        // An injected failure returns before the model is asked, so the request is recorded but
        // changes nothing in the model. The first entry for a k wins.
        for (const auto& [at, code] : m.failures_) {
            if (at == k) return fail(code);
        }
        std::optional<sim::Reply> answer = m.model_.Handle(received);
        // Tested after Handle, so a lost reply still leaves the request's effect in the model,
        // unlike an injected failure.
        if (!answer || m.lostReplies_.count(k) != 0) return fail(drivers::rcTimeout);
        if (answer->Status != sim::StatusOk) return fail(drivers::rcRefused);
        // Alters only this answer, not what the model holds. Data[2] is B3, and the last entry for
        // a k wins.
        for (const auto& [at, value] : m.readBacks_) {
            if (at == k) answer->Data[2] = value;
        }
        // Each element fills one 32-bit word, so the caller's array needs as many words as Data
        // has elements.
        std::copy(answer->Data.begin(), answer->Data.end(), reply);
        *extra = answer->Extra;
        *result = drivers::rcOk;
        return drivers::rcOk;
    }

    static uint32_t RQ_STDCALL Done(uint32_t* handle) {
        InProcessModule& m = *gCurrent;
        if (handle == nullptr) {
            m.calls_.push_back({"Done", {}});
            return drivers::rcInvalidArgument;
        }
        m.calls_.push_back({"Done", {*handle}});
        // Taken before either handle is cleared. The caller's variable becomes 0 even when the
        // handle was unknown, and a second Done then reports an invalid handle.
        const bool known = KnownHandle(*handle);
        if (known) m.handle_ = 0;
        *handle = 0;
        return known ? drivers::rcOk : drivers::rcInvalidHandle;
    }

    static uint32_t RQ_STDCALL Error(uint32_t code, uint32_t* text) {
        gCurrent->calls_.push_back({"Error", {code}});
        if (text == nullptr) return drivers::rcInvalidArgument;
        CharArray array;
        TextToCharArray(drivers::ResultText(code), array);
        // Copies the whole CharArray whatever the text's length, so the caller's buffer must have
        // its full size.
        std::copy(array.begin(), array.end(), text);
        return drivers::rcOk;
    }
};

// The pointer is set before the loader is installed, so no entry point can be handed out without
// an object to answer for it.
InProcessModule::InProcessModule() {
    gCurrent = this;
    rqlink::SetLibraryLoader(this);
}

InProcessModule::~InProcessModule() {
    rqlink::SetLibraryLoader(nullptr);
    gCurrent = nullptr;
}

std::vector<std::string> InProcessModule::CallNames() const {
    std::vector<std::string> names;
    names.reserve(calls_.size());
    for (const Call& call : calls_) names.push_back(call.Name);
    return names;
}

// Restarts the count of k but keeps the armed faults, the open handle and the model's state. A
// fault set for k = 1 therefore applies again to the first Send after a clear.
void InProcessModule::ClearLog() {
    calls_.clear();
    requests_.clear();
    lookups_.clear();
    sends_ = 0;
}

void InProcessModule::FailRequestAt(int k, uint32_t code) {
    failures_.emplace_back(k, code);
}

void InProcessModule::ReadBackAt(int k, uint8_t value) {
    readBacks_.emplace_back(k, value);
}

void InProcessModule::LoseReplyAt(int k) {
    lostReplies_.insert(k);
}

// The position of the name in kInterfaceLibraryFiles is the kind; the name must match exactly.
void* InProcessModule::Load(const std::string& fileName) {
    const auto* file =
        std::find_if(std::begin(kInterfaceLibraryFiles), std::end(kInterfaceLibraryFiles),
                     [&fileName](const char* name) { return fileName == name; });
    if (file == std::end(kInterfaceLibraryFiles)) {
        calls_.push_back({"Load", {}});
        return nullptr;
    }
    const auto kind = static_cast<uint8_t>(file - std::begin(kInterfaceLibraryFiles));
    calls_.push_back({"Load", {kind}});
    // Comes after the log entry and before the count, so a refused load is visible in Calls() but
    // not in LoadedCount().
    if (failLoad_) return nullptr;
    ++loaded_;
    loadedKind_ = kind;
    return &gLibraryTokens[kind];
}

// Every name asked for is logged, found or not. It must start with the prefix of the token's own
// kind; the rest selects the function.
void* InProcessModule::Symbol(void* module, const std::string& exportName) {
    lookups_.push_back(exportName);
    const int kind = KindOfModule(module);
    const std::string prefix = kInterfaceExportPrefixes[kind];
    if (exportName.compare(0, prefix.size(), prefix) != 0) return nullptr;
    const std::string suffix = exportName.substr(prefix.size());
    if (suffix == omitted_) return nullptr;

    using E = InProcessEntryPoints;
    if (suffix == "_Version") return reinterpret_cast<void*>(&E::Version);
    if (suffix == "_Init") {
        // The caller gets an untyped pointer and must call it with the right parameters, so the
        // function returned has to have the Init signature of this kind.
        switch (kind) {
            case ikStandardCom:
            case ikIsaCard:
                return reinterpret_cast<void*>(&E::InitValue);
            case ikPciCard:
            case ikUsbConverter:
                return reinterpret_cast<void*>(&E::InitPlain);
            default:
                return reinterpret_cast<void*>(&E::InitParams);
        }
    }
    if (suffix == "_SetConfig") return reinterpret_cast<void*>(&E::SetConfig);
    if (suffix == "_GetConfig") return reinterpret_cast<void*>(&E::GetConfig);
    if (suffix == "_Send") return reinterpret_cast<void*>(&E::Send);
    if (suffix == "_Done") return reinterpret_cast<void*>(&E::Done);
    if (suffix == "_Error") return reinterpret_cast<void*>(&E::Error);
    return nullptr;
}

// The tokens are static, so there is nothing to free; only the count goes down.
void InProcessModule::Unload(void* module) {
    calls_.push_back({"Unload", {static_cast<uint32_t>(KindOfModule(module))}});
    --loaded_;
}
