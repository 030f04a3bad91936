// Shell services: special folders, whole files, the default-program hand-off and the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace mj::platform {

enum class Folder { Desktop, System, Temporary };

class Shell {
public:
    virtual ~Shell() = default;

    // Opens an address or a file with the user's default program; false when that could not be started.
    virtual bool Open(const std::string& target) = 0;
    // Open, and when that fails the command registered for HTML documents.
    virtual bool OpenWithFallback(const std::string& target) = 0;

    // The folder's path ending in "/"; nullopt when it cannot be determined.
    virtual std::optional<std::string> SpecialFolder(Folder folder) = 0;

    virtual bool Exists(const std::string& path) = 0;
    virtual bool IsRegularFile(const std::string& path) = 0;
    // Removes a file; false when it stays. On Windows it may wait up to two seconds for another program that
    // holds the file for a moment.
    virtual bool Remove(const std::string& path) = 0;
    // Writes the file whole; the final name appears only once every byte is on disk.
    virtual bool WriteWhole(const std::string& path, std::span<const unsigned char> bytes) = 0;
    virtual std::optional<std::int64_t> FileSize(const std::string& path) = 0;
    // Feeds the file's bytes to `chunk` in pieces, in order; false when it cannot be opened or read to its end.
    virtual bool ReadEach(const std::string& path,
                          const std::function<void(const unsigned char*, std::size_t)>& chunk) = 0;

    // Milliseconds of a steady 64-bit clock.
    virtual std::int64_t UptimeMs() = 0;
};

}  // namespace mj::platform

// A system's shell declares what it defines with this, in its class: the list is written once, here.
#define MJ_SHELL_OVERRIDES                                                                                      \
    bool Open(const std::string& target) override;                                                              \
    bool OpenWithFallback(const std::string& target) override;                                                  \
    std::optional<std::string> SpecialFolder(Folder folder) override;                                           \
    bool Exists(const std::string& path) override;                                                              \
    bool IsRegularFile(const std::string& path) override;                                                       \
    bool Remove(const std::string& path) override;                                                              \
    bool WriteWhole(const std::string& path, std::span<const unsigned char> bytes) override;                    \
    std::optional<std::int64_t> FileSize(const std::string& path) override;                                     \
    bool ReadEach(const std::string& path, const std::function<void(const unsigned char*, std::size_t)>& chunk) \
        override;                                                                                               \
    std::int64_t UptimeMs() override;
