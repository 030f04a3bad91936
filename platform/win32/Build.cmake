# The Windows build, cross-compiled with mingw-w64 (presets windows and windows-i686): the same core over the
# Win32 stand-ins. One static executable per program, importing only system DLLs.

# libcurl (HTTP and FTP only), libjpeg-turbo and libsodium from Debian's sources, built into this build tree once.
set(MJ_DEPS ${CMAKE_BINARY_DIR}/deps/${CMAKE_SYSTEM_PROCESSOR})
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-deps.sh ${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_BINARY_DIR}
  RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
  message(FATAL_ERROR "tools/windows-deps.sh failed: the static libcurl, libjpeg and libsodium could not be built")
endif()
add_library(mj_curl STATIC IMPORTED)
set_target_properties(mj_curl PROPERTIES IMPORTED_LOCATION ${MJ_DEPS}/lib/libcurl.a
  INTERFACE_INCLUDE_DIRECTORIES ${MJ_DEPS}/include INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;winmm;advapi32;crypt32;bcrypt")
add_library(mj_sodium STATIC IMPORTED)
set_target_properties(mj_sodium PROPERTIES IMPORTED_LOCATION ${MJ_DEPS}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${MJ_DEPS}/include INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  INTERFACE_LINK_LIBRARIES advapi32)
add_library(mj_jpeg STATIC IMPORTED)
set_target_properties(mj_jpeg PROPERTIES IMPORTED_LOCATION ${MJ_DEPS}/lib/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES ${MJ_DEPS}/include)

# Wide-character Windows functions throughout, and a Windows 7 floor for the functions used.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
add_link_options(-static -static-libgcc -static-libstdc++)

# The skin engine: the same skin format, restyling the Win32 way; a DLL whose bytes ride inside the program.
add_library(skinengine SHARED platform/win32/SkinEngine.cpp)
target_link_libraries(skinengine PRIVATE mj_skinformat comctl32)
target_compile_options(skinengine PRIVATE ${MJ_WARNINGS})
target_link_options(skinengine PRIVATE -s)
# Kept out of the executable's folder, so that a start really deploys it.
set_target_properties(skinengine PROPERTIES PREFIX "" OUTPUT_NAME skinengine
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/skinengine)
set(MJ_SKINENGINE_FILE ${CMAKE_BINARY_DIR}/skinengine/skinengine.dll)

# The skins are data: the skin compiler runs on the build machine, compiled with its own compiler.
set(MJ_SKINC ${CMAKE_BINARY_DIR}/host/mj_skinc)
add_custom_command(OUTPUT ${MJ_SKINC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND c++ -std=c++20 -O1 -I${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/engines/skinformat/SkinCompiler.cpp
    ${PROJECT_SOURCE_DIR}/platform/engines/skinformat/SkinFormat.cpp -o ${MJ_SKINC}
  DEPENDS platform/engines/skinformat/SkinCompiler.cpp platform/engines/skinformat/SkinFormat.cpp platform/engines/skinformat/SkinFormat.h
  COMMENT "Building the skin compiler for this machine")

set(MJ_TEXT_SYSTEM platform/win32/Cp936Char.cpp)
set(MJ_DOWNLOAD_SYSTEM platform/win32/LocalFile.cpp platform/win32/DownloadSystem.cpp)
set(MJ_DOWNLOAD_LIBS mj_curl)
include(cmake/Core.cmake)

# The Win32 stand-ins and the program.
add_library(mj_win32 STATIC platform/win32/Win32Toolkit.cpp platform/win32/Win32Builder.cpp
  platform/win32/Win32Shell.cpp platform/win32/WebBrowserBox.cpp platform/win32/SingleInstance.cpp
  platform/win32/Run.cpp platform/win32/TaskbarProgress.cpp platform/engines/jpeg/Jpeg.cpp)
target_link_libraries(mj_win32 PUBLIC mj_platform_api mj_host PRIVATE mj_text mj_jpeg comctl32 shell32 ole32 oleaut32 uuid gdi32)
target_compile_options(mj_win32 PRIVATE ${MJ_WARNINGS})

# What every Windows program ships: the icon, the manifest and the version (mijutong.rc); subsystem and OS version
# fields of Windows 7, the floor the code is written for; the shipped executable is stripped.
set(MJ_PROGRAM_LINK_OPTIONS -Wl,--major-subsystem-version,6,--minor-subsystem-version,1
  -Wl,--major-os-version,6,--minor-os-version,1)
add_executable(mijutong WIN32 app/main.cpp app/Memory.cpp platform/win32/mijutong.rc)
target_link_libraries(mijutong PRIVATE mj_core mj_win32 mj_update_key)
target_compile_options(mijutong PRIVATE ${MJ_WARNINGS})
target_link_options(mijutong PRIVATE ${MJ_PROGRAM_LINK_OPTIONS} -s)
set_property(SOURCE platform/win32/mijutong.rc APPEND PROPERTY OBJECT_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/win32/mijutong.manifest ${PROJECT_SOURCE_DIR}/resources/icon.ico)

# The installer and uninstaller (NSIS), for the x86_64 build: build-windows/mijutong-1.6-setup.exe.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(MJ_MAKENSIS makensis PATHS /usr/bin REQUIRED)
  set(MJ_SETUP ${CMAKE_BINARY_DIR}/mijutong-${PROJECT_VERSION}-setup.exe)
  add_custom_command(OUTPUT ${MJ_SETUP}
    COMMAND ${MJ_MAKENSIS} -V2 -DPROGRAM=$<TARGET_FILE:mijutong> -DICON=${PROJECT_SOURCE_DIR}/resources/icon.ico
      -DOUTFILE=${MJ_SETUP} ${PROJECT_SOURCE_DIR}/platform/win32/installer.nsi
    DEPENDS mijutong ${PROJECT_SOURCE_DIR}/platform/win32/installer.nsi ${PROJECT_SOURCE_DIR}/resources/icon.ico
    COMMENT "Building the installer")
  add_custom_target(mj_setup DEPENDS ${MJ_SETUP})
endif()

# The start-up benchmark's peer (bench/startup-windows.sh): the main window's controls, bare.
add_executable(mj_bare_win32 WIN32 bench/bare-win32.cpp bench/bare-win32.rc)
target_link_libraries(mj_bare_win32 PRIVATE mj_core mj_update_key comctl32 shell32 gdi32)
target_compile_options(mj_bare_win32 PRIVATE ${MJ_WARNINGS})

if(MJ_TESTS)
  # GoogleTest from Debian's own sources, compiled with the same compiler.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Run under Wine by tools/windows-test.sh.
  add_executable(windows_tests tests/core/TextTest.cpp tests/core/NumbersTest.cpp tests/core/SearchAddressTest.cpp
    tests/core/TaskParamTest.cpp tests/core/PhaseTest.cpp tests/core/NamesTest.cpp tests/core/PlanTest.cpp tests/core/ModalStackTest.cpp tests/windows/FileLayerTest.cpp tests/windows/DownloadTest.cpp
    tests/windows/SkinEngineTest.cpp tests/windows/ShellTest.cpp tests/windows/ToolkitTest.cpp tests/windows/TaskbarTest.cpp)
  target_include_directories(windows_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(windows_tests PRIVATE MJ_SKINS_DIR="${CMAKE_BINARY_DIR}/skins")
  target_link_libraries(windows_tests PRIVATE mj_core mj_skinformat mj_win32 mj_update_key_test gtest_main)
  add_dependencies(windows_tests skinengine mj_skins)
  # The GUI checks' own programs: one looks at the program's windows, one stands in for the update's installer.
  add_executable(mj_inspect tests/windows/Inspect.cpp)
  target_link_libraries(mj_inspect PRIVATE mj_core mj_win32 mj_update_key_test shell32)
  target_compile_options(mj_inspect PRIVATE ${MJ_WARNINGS})
  # The program as built for the update's checks: the same, but trusting the tests' key instead of the maker's.
  add_executable(mijutong_testkey WIN32 app/main.cpp app/Memory.cpp platform/win32/mijutong.rc)
  target_link_libraries(mijutong_testkey PRIVATE mj_core mj_win32 mj_update_key_test)
  target_link_options(mijutong_testkey PRIVATE ${MJ_PROGRAM_LINK_OPTIONS})
  add_executable(mj_installer WIN32 tests/windows/Installer.cpp)
  target_compile_options(mj_installer PRIVATE ${MJ_WARNINGS})
  # GCC 12 misreads "text" + std::string in tests as an overlapping copy (its bug 105329).
  target_compile_options(windows_tests PRIVATE ${MJ_WARNINGS} -Wno-restrict)
endif()
