# The embedded blocks and the built-in skins they carry. The including build sets MJ_SKINC (the skin compiler,
# a target or a host program) and MJ_SKINENGINE_FILE (the engine library's file, made by the target skinengine).
set(MJ_SKIN_FILES)
foreach(skin IN LISTS MJ_SKINS)
  set(out ${CMAKE_BINARY_DIR}/skins/${skin}.skn)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/skins
    COMMAND ${MJ_SKINC} ${PROJECT_SOURCE_DIR}/skins/${skin}.txt ${out}
    DEPENDS ${MJ_SKINC} ${PROJECT_SOURCE_DIR}/skins/${skin}.txt
    COMMENT "Building the ${skin} skin")
  list(APPEND MJ_SKIN_FILES ${out})
endforeach()
add_custom_target(mj_skins DEPENDS ${MJ_SKIN_FILES})

add_library(mj_resources STATIC resources/Blocks.cpp)
target_link_libraries(mj_resources PUBLIC mj_platform_api)
target_compile_options(mj_resources PRIVATE ${MJ_WARNINGS})
mj_embed(mj_resources icon ${PROJECT_SOURCE_DIR}/resources/icon.ico)
mj_embed(mj_resources skinengine ${MJ_SKINENGINE_FILE})
mj_embed(mj_resources guide ${PROJECT_SOURCE_DIR}/resources/guide.jpg)
foreach(skin IN LISTS MJ_SKINS)
  mj_embed(mj_resources skin_${skin} ${CMAKE_BINARY_DIR}/skins/${skin}.skn)
endforeach()
add_dependencies(mj_resources skinengine mj_skins)
