/*
 * Loads shared libraries by file name, from the executable's folder first and then from the
 * shell's System folder. Before dlopen it checks that the candidate file is complete. Library
 * handles and resolved symbols are both cached, and they stay open until UnloadAll closes every
 * handle and empties both caches; the destructor closes nothing.
 */
#include "platform/linux/shell/DlLibraries.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mj::platform::shell {

namespace {

// Whether every part the loader maps lies inside the file. dlopen maps a cut library as it stands, and its
// first touch of a page past the end kills the process with SIGBUS instead of failing.
bool Whole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    ElfW(Ehdr) eh{};
    // The header must be that of a regular ELF file of this process's word size, with
    // program-header entries of the size this build reads.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              ::pread(fd, &eh, sizeof eh, 0) == static_cast<ssize_t>(sizeof eh) && eh.e_ident[EI_MAG0] == ELFMAG0 &&
              eh.e_ident[EI_MAG1] == ELFMAG1 && eh.e_ident[EI_MAG2] == ELFMAG2 && eh.e_ident[EI_MAG3] == ELFMAG3 &&
              eh.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
              eh.e_phentsize == sizeof(ElfW(Phdr));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Counts are widened to 64 bits before multiplying, so a large e_phnum cannot wrap the product
    // under the file size.
    if (ok) ok = eh.e_phoff + std::uint64_t{eh.e_phnum} * sizeof(ElfW(Phdr)) <= size;
    // A zero e_shoff means there is no section table, so there is nothing to check.
    if (ok && eh.e_shoff != 0) ok = eh.e_shoff + std::uint64_t{eh.e_shnum} * eh.e_shentsize <= size;
    for (unsigned i = 0; ok && i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph{};
        ok = ::pread(fd, &ph, sizeof ph, static_cast<off_t>(eh.e_phoff + i * sizeof ph)) ==
                 static_cast<ssize_t>(sizeof ph) &&
             (ph.p_type != PT_LOAD || ph.p_offset + ph.p_filesz <= size);
    }
    ::close(fd);
    return ok;
}

}  // namespace

DlLibraries::DlLibraries(Shell& shell, std::string executableFolder)
    : shell_(shell), exeFolder_(std::move(executableFolder)) {
    // With the trailing slash, folder + library is a path. An empty folder stays empty and is
    // skipped by Resolve.
    if (!exeFolder_.empty() && exeFolder_.back() != '/') exeFolder_ += '/';
}

void* DlLibraries::Resolve(const std::string& library, const std::string& function) {
    // Only successful lookups are cached, so a missing library or symbol is searched for again on
    // every call.
    if (auto it = functions_.find({library, function}); it != functions_.end()) return it->second;
    void* handle = nullptr;
    if (auto it = handles_.find(library); it != handles_.end()) {
        handle = it->second;
    } else {
        // If the System folder is unknown it becomes an empty string, which the loop skips.
        std::string places[2] = {exeFolder_, shell_.SpecialFolder(Folder::System).value_or("")};
        for (const std::string& folder : places) {
            if (folder.empty() || !shell_.Exists(folder + library) || !Whole(folder + library)) continue;
            // RTLD_NOW binds every symbol at load, so a library with an unresolved dependency
            // fails here instead of at its first call. RTLD_LOCAL keeps its symbols out of later
            // lookups by other libraries.
            handle = dlopen((folder + library).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
        }
        if (!handle) return nullptr;
        handles_[library] = handle;
    }
    void* f = dlsym(handle, function.c_str());
    if (f) functions_[{library, function}] = f;
    return f;
}

void DlLibraries::UnloadAll() {
    for (auto& [name, handle] : handles_) dlclose(handle);
    handles_.clear();
    functions_.clear();
}

std::string DlLibraries::FileOf(void* address) {
    Dl_info info{};
    // Returns an empty string when the address lies in no loaded object or the object has no file
    // name.
    return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

}  // namespace mj::platform::shell
