// The download library's file layer: a task writes NAME.part and puts it in place as NAME only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace mj::dl {

// The size of whatever stands at path, without following a link (a dangling link counts); nullopt when nothing.
std::optional<std::int64_t> EntrySize(const std::string& path);

// An unfinished file that no running task holds is a leftover of an earlier run that ended before its task did:
// it is removed (true). One that a task holds (a lock on Linux, its share mode on Windows), or anything that is
// not a plain file of the user's, stays.
bool RemoveLeftoverPart(const std::string& partPath);

class PartFile {
public:
    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    PartFile(PartFile&& o) noexcept { *this = std::move(o); }
    PartFile& operator=(PartFile&& o) noexcept {
        if (this != &o) {
            Close();
            fd_ = o.fd_;
            part_ = std::move(o.part_);
            final_ = std::move(o.final_);
            o.fd_ = -1;
        }
        return *this;
    }

    // Creates finalName + ".part" anew at full length; fails when anything stands there (a link is never
    // followed). Returns the reason on failure, empty on success.
    std::string Create(const std::string& finalName, std::int64_t length);
    // Writes all n bytes at offset; the reason on failure, empty on success. Safe from several threads.
    std::string WriteAt(const char* data, std::size_t n, std::int64_t offset) const;
    // Flushes the file, renames it to its final name and flushes the folder; the reason on failure. Refuses
    // when the .part is no longer this file, and, unless `replace`, when the final name has been taken.
    std::string Commit(bool replace);
    // Closes the file and leaves it; Discard also removes it.
    void Close();
    void Discard();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& PartName() const { return part_; }

private:
    std::intptr_t fd_ = -1;  // a descriptor, or a Windows handle
    std::string part_, final_;
};

}  // namespace mj::dl
