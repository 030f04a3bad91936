# The core libraries, described once for both systems: the interfaces, the portable engines over the system's
# own parts, the embedded blocks and the program's code. The system's Build.cmake sets, before including this:
#   MJ_TEXT_SYSTEM       the character conversions of code page 936
#   MJ_DOWNLOAD_SYSTEM   the download library's threads, clock and files
#   MJ_DOWNLOAD_LIBS     what those link
#   MJ_SKINC, MJ_SKINENGINE_FILE   the skin compiler and the skin engine library's file (resources/Resources.cmake)
# and defines the target mj_sodium (libsodium).
add_library(mj_platform_api INTERFACE)
target_include_directories(mj_platform_api INTERFACE ${PROJECT_SOURCE_DIR})

# The window host both toolkits stand on: the registry, the modal stack, the build plan, the end sequence.
add_library(mj_host STATIC platform/host/Plan.cpp platform/host/EndSequence.cpp platform/host/WindowHost.cpp)
target_link_libraries(mj_host PUBLIC mj_platform_api PRIVATE mj_text)
target_compile_options(mj_host PRIVATE ${MJ_WARNINGS})

add_library(mj_text STATIC platform/engines/text/Cp936.cpp ${MJ_TEXT_SYSTEM})
target_link_libraries(mj_text PUBLIC mj_platform_api)
target_compile_options(mj_text PRIVATE ${MJ_WARNINGS})

add_library(mj_download STATIC ${MJ_DOWNLOAD_SOURCES} ${MJ_DOWNLOAD_SYSTEM})
target_link_libraries(mj_download PUBLIC mj_platform_api PRIVATE ${MJ_DOWNLOAD_LIBS})
target_compile_options(mj_download PRIVATE ${MJ_WARNINGS})

# Detached signatures of the update's installer, on libsodium (the system's Build.cmake provides mj_sodium).
add_library(mj_verify STATIC platform/engines/verify/Signature.cpp)
target_link_libraries(mj_verify PUBLIC mj_platform_api PRIVATE mj_sodium)
target_compile_options(mj_verify PRIVATE ${MJ_WARNINGS})

add_library(mj_skinformat STATIC platform/engines/skinformat/SkinFormat.cpp)
target_link_libraries(mj_skinformat PUBLIC mj_platform_api)
target_compile_options(mj_skinformat PRIVATE ${MJ_WARNINGS})
set_target_properties(mj_skinformat PROPERTIES POSITION_INDEPENDENT_CODE ON)

include(resources/Embed.cmake)
include(resources/Resources.cmake)
include(resources/UpdateKey.cmake)

add_library(mj_core STATIC ${MJ_CORE_SOURCES})
target_link_libraries(mj_core PUBLIC mj_platform_api mj_download mj_resources mj_text mj_verify)
target_compile_options(mj_core PRIVATE ${MJ_WARNINGS})
