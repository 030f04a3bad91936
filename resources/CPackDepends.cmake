# Read by cpack: the shared libraries the binaries need, as tools/package.sh found them with dpkg-shlibdeps.
if(DEFINED ENV{MJ_SHLIBS_DEPENDS} AND NOT "$ENV{MJ_SHLIBS_DEPENDS}" STREQUAL "")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", $ENV{MJ_SHLIBS_DEPENDS}")
endif()
