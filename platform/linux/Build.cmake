# The Linux build: Qt 6 Widgets, the XDG shell and POSIX under the shared core (cmake/Core.cmake).
find_package(Qt6 6.2 REQUIRED COMPONENTS Core Gui Widgets DBus Test)
find_package(CURL REQUIRED)
find_package(JPEG REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(mj_sodium INTERFACE)
target_link_libraries(mj_sodium INTERFACE PkgConfig::SODIUM)

if(MJ_SANITIZE)
  add_compile_options(-fsanitize=${MJ_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${MJ_SANITIZE})
endif()

# --- the Linux stand-ins -------------------------------------------------------------------------

add_library(mj_shell STATIC platform/linux/shell/XdgShell.cpp platform/linux/shell/DlLibraries.cpp)
target_link_libraries(mj_shell PUBLIC mj_platform_api PRIVATE Qt6::Core Threads::Threads ${CMAKE_DL_LIBS})
target_compile_options(mj_shell PRIVATE ${MJ_WARNINGS})

add_library(mj_qt STATIC
  platform/linux/qt/QtToolkit.cpp
  platform/linux/qt/Builder.cpp
  platform/linux/qt/Hyperlink.cpp
  platform/linux/qt/FitFont.cpp
  platform/linux/qt/Icon.cpp
  platform/linux/qt/Jpeg.cpp
  platform/engines/jpeg/Jpeg.cpp
  platform/linux/qt/PictureBox.cpp
  platform/linux/qt/WebViewLoader.cpp
  platform/linux/qt/WrapLabel.cpp
  platform/linux/qt/SingleInstance.cpp
  platform/linux/qt/TrayHost.cpp
  platform/linux/qt/Run.cpp)
target_link_libraries(mj_qt PUBLIC mj_platform_api mj_host Qt6::Widgets PRIVATE Qt6::DBus Fontconfig::Fontconfig mj_shell mj_text JPEG::JPEG ${CMAKE_DL_LIBS})
target_compile_options(mj_qt PRIVATE ${MJ_WARNINGS})
set_target_properties(mj_qt PROPERTIES AUTOMOC OFF)

# The skin engine: a library of its own, built before the executable that carries its bytes. It is kept out of
# the executable's folder so that a start really deploys it.
add_library(skinengine MODULE platform/linux/skinengine/SkinEngine.cpp)
target_link_libraries(skinengine PRIVATE mj_skinformat Qt6::Widgets)
target_compile_options(skinengine PRIVATE ${MJ_WARNINGS})
set_target_properties(skinengine PROPERTIES
  PREFIX "lib" OUTPUT_NAME skinengine CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/skinengine)
if(NOT MJ_SANITIZE)
  target_link_options(skinengine PRIVATE -s)  # its bytes ride inside the executable: no debug sections
endif()
set(MJ_SKINENGINE_FILE ${CMAKE_BINARY_DIR}/skinengine/libskinengine.so)

add_executable(mj_skinc platform/engines/skinformat/SkinCompiler.cpp)
target_link_libraries(mj_skinc PRIVATE mj_skinformat)
target_compile_options(mj_skinc PRIVATE ${MJ_WARNINGS})

# The web browser box: a module of its own beside the executable, the only part that links Qt WebEngine.
find_package(Qt6 QUIET COMPONENTS WebEngineWidgets)
if(Qt6WebEngineWidgets_FOUND)
  add_library(mj_webview MODULE platform/linux/qt/webview/WebView.cpp)
  target_link_libraries(mj_webview PRIVATE mj_platform_api Qt6::WebEngineWidgets)
  target_compile_options(mj_webview PRIVATE ${MJ_WARNINGS})
  set_target_properties(mj_webview PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
else()
  message(WARNING "Qt WebEngine not found: the web browser box stays empty")
endif()

set(MJ_SKINC mj_skinc)
set(MJ_TEXT_SYSTEM platform/linux/posix/Cp936Char.cpp)
set(MJ_DOWNLOAD_SYSTEM platform/linux/posix/LocalFile.cpp platform/linux/posix/DownloadSystem.cpp
  platform/linux/posix/CurlLoader.cpp)
set(MJ_DOWNLOAD_LIBS Threads::Threads ${CMAKE_DL_LIBS})
include(cmake/Core.cmake)
# libcurl is opened at the first download (CurlLoader.cpp): only its headers at build time.
target_include_directories(mj_download PRIVATE ${CURL_INCLUDE_DIRS})
set_source_files_properties(platform/linux/posix/CurlLoader.cpp PROPERTIES COMPILE_OPTIONS -fvisibility=hidden)

# --- the program: no Qt in its code -------------------------------------------------------------------------------

add_executable(mijutong app/main.cpp app/Memory.cpp)
target_link_libraries(mijutong PRIVATE mj_core mj_qt mj_update_key)
if(TARGET mj_webview)
  add_dependencies(mijutong mj_webview)
endif()
target_compile_options(mijutong PRIVATE ${MJ_WARNINGS})

include(GNUInstallDirs)
# Installed binaries carry no debug sections (the build tree keeps them).
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
install(TARGETS mijutong RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET mj_webview)
  # Found by the program relative to its own folder: ../lib/mijutong/.
  install(TARGETS mj_webview LIBRARY DESTINATION lib/mijutong)
endif()
install(FILES resources/mijutong.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/example.mijutong.Mijutong.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME mijutong.png)
foreach(size 16 48 256)
  install(FILES resources/icon-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME mijutong.png)
endforeach()
install(FILES resources/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual page and the changelog as Debian keeps them: compressed, with no name or time in the gzip header.
set(MJ_DOC_GZ)
foreach(doc mijutong.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/resources/${doc} > ${CMAKE_BINARY_DIR}/doc/${doc}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/${doc} VERBATIM)
  list(APPEND MJ_DOC_GZ ${CMAKE_BINARY_DIR}/doc/${doc}.gz)
endforeach()
add_custom_target(mj_docs ALL DEPENDS ${MJ_DOC_GZ})
install(FILES ${CMAKE_BINARY_DIR}/doc/mijutong.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The compiler's name and version ride in every binary's .comment section; an installed one needs none.
install(CODE "foreach(f bin/mijutong lib/mijutong/libmj_webview.so)
  if(EXISTS \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${f})
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${f})
  endif()
endforeach()")

# The Debian package (tools/package.sh): what `cmake --install` puts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mijutong)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "觅剧通 <kf@mijutong.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray tool to find films, TV series and online video")
set(CPACK_PACKAGE_DESCRIPTION "A small tray tool with a Simplified Chinese interface. Its main window
opens three search windows; each button composes an outside service's search
address from the typed text and opens it in the default browser. It updates
itself and wears one of eight built-in skins.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# libcurl is opened at run time, so the library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, xdg-utils, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' part of Depends comes from tools/package.sh (dpkg-shlibdeps): the generator's own scan would also
# add ldconfig calls to the maintainer scripts for the private module below /usr/lib, which needs none.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/resources/CPackDepends.cmake)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.mijutong.example/")
include(CPack)

if(MJ_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()

# A screen grabber for the screenshot scripts.
add_executable(mj_grab tools/grab.cpp)
target_link_libraries(mj_grab PRIVATE Qt6::Gui)

# Composes the guide picture from screenshots (tools/make_guide.sh).
add_executable(mj_compose_guide tools/compose_guide.cpp)
target_link_libraries(mj_compose_guide PRIVATE Qt6::Gui JPEG::JPEG)

# Screenshots with the program's own code (tools/screenshots.sh).
add_executable(mj_shots tools/shots.cpp tests/support/TestServer.cpp)
target_include_directories(mj_shots PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(mj_shots PRIVATE mj_core mj_qt mj_shell mj_update_key Qt6::Test)
if(TARGET mj_webview)
  add_dependencies(mj_shots mj_webview)
endif()

# Benchmarks (bench/*.sh).
add_executable(mj_bare_peer bench/bare.cpp)
target_link_libraries(mj_bare_peer PRIVATE Qt6::Widgets)
add_executable(mj_verifybench bench/verifybench.cpp)
target_link_libraries(mj_verifybench PRIVATE mj_verify)
add_executable(mj_dlbench bench/dlbench.cpp)
target_link_libraries(mj_dlbench PRIVATE mj_download)
