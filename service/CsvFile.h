#pragma once
// The --csv FILE of a reading command: a new file unless --force allows an existing one to
// be overwritten, through a symbolic link only when it is the user's own and leads to a file
// (cli/OutputFile.h); each row is written whole and flushed, so a run that ends leaves only
// whole rows.
#include <cstdio>
#include <string>

namespace ctl {

class CsvFile {
  public:
    CsvFile() = default;
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // `command` names the command in a refusal ("read", "fleet read").
    void Open(const std::string& command, const std::string& path, bool force);
    void Row(const std::string& text);

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace ctl
