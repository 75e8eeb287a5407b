#pragma once
// The port map: which device file serves which serial interface.
//
// The file "ports.map" lies beside the interface libraries (the directory of the loaded
// library file); the environment variable RQ270_PORT_MAP, when set and not empty, names
// another file instead. One entry a line, blanks around the parts are ignored, a '#' at the
// start of a line or after a blank starts a comment that runs to the line's end (a '#' right
// after another character is part of a name), a later entry overrides an earlier one:
//
//     COM1=/dev/ttyS0              COM port number (decimal, from 1)
//     ISA 300=/dev/ttyS4           base address of the ISA card (hexadecimal, "0x" allowed)
//     PCI=/dev/ttyS5               the PCI card
//     USB=/dev/serial/by-id/...    the USB converter
//
// Without an entry, COMn is /dev/ttyS(n-1) and the USB converter /dev/ttyUSB0; the ISA and
// PCI cards have no default and their Init fails with Result::DeviceNotConfigured. The map beside
// the libraries may be missing and then counts as an empty one; a file the user named must
// exist. A map that is missing although named, cannot be read (no regular file, over 1 MiB,
// no right to read it) or has a line which is no entry (also a line holding a control
// character: a NUL would cut the device's name short) makes every serial Init fail, with a
// text that names the file and the line: a mistyped entry must not quietly send the program
// to the default device.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "drivers/ResultCodes.h"

namespace drivers {

constexpr const char* kPortMapFileName = "ports.map";
constexpr const char* kPortMapVariable = "RQ270_PORT_MAP";

enum class PortKind { Com, Isa, Pci, Usb };

class PortMap {
  public:
    static PortMap Parse(const std::string& text);
    // `named`: the user named the file, so a missing one is a problem, not an empty map.
    static PortMap Load(const std::string& path, bool named = false);

    // Result::Ok, or why the map cannot be used (Result::PortMapUnreadable, Result::PortMapBadLine
    // at the first bad line) with a text naming the file.
    Result Problem(std::string& text) const;

    // The mapped device; empty when there is no entry. `number` is the COM port number or
    // the ISA base address and is ignored for PCI and USB.
    std::string Find(PortKind kind, uint32_t number = 0) const;
    // Line numbers (from 1) of lines that are neither entries, comments nor blank.
    const std::vector<int>& BadLines() const { return badLines_; }

  private:
    std::map<std::pair<PortKind, uint32_t>, std::string> entries_;
    std::vector<int> badLines_;
    std::string path_;       // the file it was loaded from
    std::string loadError_;  // why that file could not be read
};

// The map file in use: $RQ270_PORT_MAP, or kPortMapFileName in the directory of the
// library (or program) that holds this code.
struct PortMapLocation {
    std::string path;
    bool named = false;  // it came from RQ270_PORT_MAP
};
PortMapLocation LocatePortMap();
std::string PortMapPath();
// The map in use, loaded from LocatePortMap().
PortMap LoadPortMap();

// The device of an interface: the map's entry or the default. Result::Ok with `device` set,
// Result::DeviceNotConfigured (ISA, PCI without an entry), Result::InvalidArgument (COM0) or the
// map's Problem, whose text becomes the code's detail (SetResultDetail).
Result ResolvePort(const PortMap& map, PortKind kind, uint32_t number, std::string& device);

// The result of opening `device`, returned as it is; a failure to open it gets a text that
// names the device as its detail.
Result NoteDeviceResult(Result code, const std::string& device);

}  // namespace drivers
