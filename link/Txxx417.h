#pragma once
// The interface library adapter and the module requests: the program's only road to the
// module. Failures are result codes, never exceptions.
#include <cstdint>
#include <string>

#include "link/Dekl.h"
#include "protocol/ModuleCommands.h"
#include "protocol/ParamBlock.h"

// Result codes of the adapter (the library's own are 1-99).
constexpr uint32_t kResultOk = 0;
constexpr uint32_t kResultNotBound = 10;        // no entry point, or kind outside 0-4
constexpr uint32_t kResultLoadFailed = 100;     // + kind
constexpr uint32_t kResultFaultyLibrary = 110;  // + kind

using RequestRecord = std::array<uint32_t, kRecordWords>;
using ReplyBuffer = std::array<uint32_t, kRecordWords>;
using LinkParamBlock = std::array<uint32_t, kLinkParamWords>;
static_assert(sizeof(RequestRecord) == 400 && sizeof(ReplyBuffer) == 400,
              "request and reply records are 100 32-bit words");
static_assert(sizeof(LinkParamBlock) == 64, "the parameter block is 16 32-bit words");

namespace rqlink {

// How the adapter finds libraries. Production loads files (program directory first); tests
// may hand in the entry points of an in-process module instead.
class LibraryLoader {
  public:
    virtual ~LibraryLoader() = default;
    // An opaque module, or nullptr when the file cannot be loaded.
    virtual void* Load(const std::string& fileName) = 0;
    // nullptr when the module lacks the export.
    virtual void* Symbol(void* module, const std::string& exportName) = 0;
    virtual void Unload(void* module) = 0;
};
// nullptr restores the file loader. The loader must outlive its use. A library that the
// previous loader left loaded is unloaded through it and its entry points are forgotten.
void SetLibraryLoader(LibraryLoader* loader);

// Loads library files through platform::DynamicLibrary. With no directory a bare file name is
// looked for in the program's directory first, then in the system's usual search order;
// otherwise only in the given directory.
class FileLibraryLoader : public LibraryLoader {
  public:
    explicit FileLibraryLoader(std::string directory = std::string());
    void* Load(const std::string& fileName) override;
    void* Symbol(void* module, const std::string& exportName) override;
    void Unload(void* module) override;

  private:
    std::string directory_;
};

}  // namespace rqlink

uint32_t LinkOpen(uint8_t kind, uint32_t* handle, const LinkParamBlock& params);
uint32_t LinkSetConfig(uint8_t kind, uint32_t handle, uint32_t speed, uint32_t timeMs,
                       uint32_t mode);
uint32_t LinkSend(uint8_t kind, uint32_t handle, const RequestRecord* request, ReplyBuffer* reply,
                  uint32_t* extra, uint32_t* result);
uint32_t LinkClose(uint8_t kind, uint32_t* handle);
uint32_t LinkErrorText(uint8_t kind, uint32_t code, CharArray& text);

namespace rqlink {
// The text of a result code for a status line: LinkErrorText into a cleared array, then
// CharArrayToText. Empty when no text can be had.
std::string LinkResultText(uint8_t kind, uint32_t code);
}  // namespace rqlink

// One request and its reply. B0-B4 go out and come back; Result is 0 on success.
void ModuleRequest(uint8_t Kind, uint32_t LinkHandle, uint8_t moduleAddress, uint8_t Command,
                   uint8_t Channel, uint8_t& B0, uint8_t& B1, uint8_t& B2, uint8_t& B3, uint8_t& B4,
                   uint8_t& Result, ReplyBuffer& reply);

// "1" when bit `bit` (0-7) of `value` is set, otherwise "0"; a bit above 7 gives "0".
const char* BitText(uint8_t value, uint8_t bit);
