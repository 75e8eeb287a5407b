#pragma once
// Loading shared libraries by file name: the program's own directory first, then the
// system's usual search order.
#include <string>

namespace platform {

class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // A bare file name is looked for in ProgramDirectory() first; a name with a '/' is
    // taken as it stands. False when it cannot be loaded (ErrorText() tells why).
    bool Load(const std::string& fileName);
    // nullptr when the library lacks the symbol or none is loaded.
    void* Symbol(const std::string& name) const;
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    const std::string& ErrorText() const { return error_; }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform
