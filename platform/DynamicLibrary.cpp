#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/ProgramDirectory.h"

namespace platform {
namespace {

std::string LastDlError(const std::string& fileName) {
    const char* text = ::dlerror();
    return text != nullptr ? text : fileName + ": cannot be loaded";
}

}  // namespace

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

bool DynamicLibrary::Load(const std::string& fileName) {
    Unload();
    error_.clear();
    std::string path = fileName;
    if (fileName.find('/') == std::string::npos) {
        // As on Windows, a copy beside the program wins. When there is one, its
        // own error is the one worth reporting, so the system search is not tried after it.
        const std::string besideProgram = ProgramDirectory() + fileName;
        if (::access(besideProgram.c_str(), F_OK) == 0) path = besideProgram;
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error_ = LastDlError(path);
        return false;
    }
    return true;
}

void* DynamicLibrary::Symbol(const std::string& name) const {
    if (handle_ == nullptr) return nullptr;
    return ::dlsym(handle_, name.c_str());
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace platform
