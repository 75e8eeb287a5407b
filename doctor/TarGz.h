#pragma once
// A gzip-compressed tar archive made in memory: plain files in one folder, written by our own
// ustar headers and compressed by zlib. No program is run to make it.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace doctor {

class TarGz {
  public:
    // `folder` heads every name in the archive ("rq270-doctor-20270103-164900").
    explicit TarGz(std::string folder, std::time_t time)
        : folder_(std::move(folder)), time_(time) {}
    // A file `name` (no '/', at most 90 bytes) holding `bytes`.
    void Add(const std::string& name, const std::string& bytes);
    const std::vector<std::string>& Names() const { return names_; }
    // The archive, compressed; empty when zlib failed.
    std::string Finish() const;

  private:
    std::string folder_;
    std::time_t time_;
    std::string tar_;
    std::vector<std::string> names_;
};

// The names of the files of a tar archive (uncompressed), for a check of what one holds;
// false when it is no archive of ours.
bool TarNames(const std::string& tar, std::vector<std::string>& names,
              std::vector<std::string>* contents = nullptr);
// A gzip stream uncompressed; false when it is none.
bool Gunzip(const std::string& gz, std::string& out);

}  // namespace doctor
