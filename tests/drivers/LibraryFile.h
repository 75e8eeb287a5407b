/*
 * Loads a shared library by its prefix and looks up each function under that prefix plus a suffix.
 * Construction reports no failure: a file that does not load or a symbol that is not found leaves
 * a null pointer, so a test asks Complete() before it calls through any of them. The pointers hold
 * only while the object lives, because the destructor closes the module.
 */
#pragma once
// One built interface library, loaded straight from the build's program directory with its
// seven exports bound, for tests that call a library without the program's adapter.
#include <dlfcn.h>

#include <string>

#include "protocol/LibraryExports.h"

struct LibraryFile {
    explicit LibraryFile(const std::string& prefix) : prefix(prefix) {
        module = dlopen(Path(prefix).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return;
        Version = Bind<TVersionFn>("_Version");
        Init = Bind<void*>("_Init");
        SetConfig = Bind<TSetConfigFn>("_SetConfig");
        GetConfig = Bind<TGetConfigFn>("_GetConfig");
        Send = Bind<TSendFn>("_Send");
        Done = Bind<TDoneFn>("_Done");
        Error = Bind<TErrorFn>("_Error");
    }
    ~LibraryFile() {
        if (module != nullptr) dlclose(module);
    }
    // A copy would hold the same module and close it a second time.
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    static std::string Path(const std::string& prefix) {
        return std::string(RQ_BIN_DIR) + "/" + prefix + ".DLL";
    }
    bool Complete() const {
        return module != nullptr && Version && Init && SetConfig && GetConfig && Send && Done &&
               Error;
    }
    // The parameters of this export differ between the libraries, so its address is kept untyped
    // and the caller picks the cast that fits the library it loaded.
    TInitValueFn InitValue() const { return reinterpret_cast<TInitValueFn>(Init); }
    TInitPlainFn InitPlain() const { return reinterpret_cast<TInitPlainFn>(Init); }
    TInitParamsFn InitParams() const { return reinterpret_cast<TInitParamsFn>(Init); }

    std::string prefix;
    void* module = nullptr;
    TVersionFn Version = nullptr;
    void* Init = nullptr;
    TSetConfigFn SetConfig = nullptr;
    TGetConfigFn GetConfig = nullptr;
    TSendFn Send = nullptr;
    TDoneFn Done = nullptr;
    TErrorFn Error = nullptr;

  private:
    template <typename Fn>
    Fn Bind(const char* suffix) {
        return reinterpret_cast<Fn>(dlsym(module, (prefix + suffix).c_str()));
    }
};
