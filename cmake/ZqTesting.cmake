# GoogleTest from the sources Debian's googletest package ships, built with the
# project's compilers, and the helpers that register test programs.

set(ZQ_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT EXISTS ${ZQ_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${ZQ_GTEST_SOURCE} (Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZQ_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(CMAKE_CROSSCOMPILING)
  # One Wine prefix per build tree, created on first use. The server is started
  # before CTest runs (scripts/test.sh); the fixture below also does it so that a
  # bare `ctest` works, with its streams redirected away from CTest's pipes.
  set(ZQ_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  add_test(NAME wine.start
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh start ${ZQ_WINEPREFIX})
  add_test(NAME wine.stop
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh stop ${ZQ_WINEPREFIX})
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# zq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DEPENDS <targets...>]
#             [LOCKS <resources...>])
# Builds one test program linked with GoogleTest's main and the plug-in's units
# and runs it as one test (one Wine process for the whole program). DEPENDS names
# targets (DLLs) that must be built first; they land in bin/ beside the program.
# LOCKS names shared resources that no two programs may use at once, e.g.
# pxi_registry for the machine-wide registry values of the description folders,
# wine_registry for any other key of the Wine prefix's registry (tests that compare
# whole hives take it).
function(zq_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS;LOCKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zq_target_defaults(${name})
  if(WIN32)
    target_link_libraries(${name} PRIVATE zq_core)
  else()
    target_link_libraries(${name} PRIVATE zq_pure)
  endif()
  target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest_main ${ARG_LIBS})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(ARG_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED wine
      ENVIRONMENT "ZQ_WINEPREFIX=${ZQ_WINEPREFIX};ZQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZQ_BINARY_DIR=${CMAKE_BINARY_DIR}")
  else()
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "ZQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZQ_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endif()
endfunction()
