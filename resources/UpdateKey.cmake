# The public key the update trusts, compiled in: mj_update_key(TARGET KEY.pub) makes an object library that defines
# it. The program links mj_update_key, the maker's key (resources/update-key.pub). Test builds link
# mj_update_key_test: a key pair of the tests' own, made by minisign when the tests are built; its secret key is
# MJ_TEST_SIGNING_KEY, with which the tests sign their installers. No shipped program reads a key from anywhere else.
function(mj_update_key target pub)
  set(out ${CMAKE_BINARY_DIR}/generated/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${CMAKE_COMMAND} -DIN=${pub} -DOUT=${out} -P ${PROJECT_SOURCE_DIR}/resources/KeySource.cmake
    DEPENDS ${pub} ${PROJECT_SOURCE_DIR}/resources/KeySource.cmake
    COMMENT "Compiling in the update key of ${target}")
  add_library(${target} OBJECT ${out})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

mj_update_key(mj_update_key ${PROJECT_SOURCE_DIR}/resources/update-key.pub)

if(MJ_TESTS)
  find_program(MJ_MINISIGN minisign PATHS /usr/bin REQUIRED)
  set(MJ_TEST_KEY_DIR ${CMAKE_BINARY_DIR}/testkey)
  set(MJ_TEST_SIGNING_KEY ${MJ_TEST_KEY_DIR}/update.key)
  add_custom_command(OUTPUT ${MJ_TEST_KEY_DIR}/update.pub ${MJ_TEST_SIGNING_KEY}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MJ_TEST_KEY_DIR}
    COMMAND ${MJ_MINISIGN} -G -W -f -p ${MJ_TEST_KEY_DIR}/update.pub -s ${MJ_TEST_SIGNING_KEY} >/dev/null
    COMMENT "Making the tests' update key pair")
  mj_update_key(mj_update_key_test ${MJ_TEST_KEY_DIR}/update.pub)
endif()
