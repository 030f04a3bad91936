// How the two systems name files, for the program's own path handling.
#pragma once

namespace mj::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr const char* kSkinEngineFile = "skinengine.dll";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kSkinEngineFile = "libskinengine.so";
#endif

}  // namespace mj::platform
