# Compile settings shared by every target of the project.

# Boost smart pointers are header-only. For the cross build, put only the boost
# header tree on the include path (never /usr/include, whose Linux headers would
# shadow the mingw-w64 ones).
find_path(ZQ_BOOST_ROOT boost/shared_ptr.hpp
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT ZQ_BOOST_ROOT)
  message(FATAL_ERROR "Boost headers not found (Debian package libboost-dev)")
endif()
set(ZQ_BOOST_INCLUDE ${CMAKE_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${ZQ_BOOST_INCLUDE})
if(NOT EXISTS ${ZQ_BOOST_INCLUDE}/boost)
  file(CREATE_LINK ${ZQ_BOOST_ROOT}/boost ${ZQ_BOOST_INCLUDE}/boost SYMBOLIC)
endif()

add_library(zq_boost INTERFACE)
target_include_directories(zq_boost SYSTEM INTERFACE ${ZQ_BOOST_INCLUDE})

# Header-only JSON reader for the simulated platform's system files.
find_path(ZQ_NLOHMANN_ROOT nlohmann/json.hpp
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(ZQ_NLOHMANN_ROOT)
  set(ZQ_NLOHMANN_INCLUDE ${CMAKE_BINARY_DIR}/nlohmann-include)
  file(MAKE_DIRECTORY ${ZQ_NLOHMANN_INCLUDE})
  if(NOT EXISTS ${ZQ_NLOHMANN_INCLUDE}/nlohmann)
    file(CREATE_LINK ${ZQ_NLOHMANN_ROOT}/nlohmann ${ZQ_NLOHMANN_INCLUDE}/nlohmann SYMBOLIC)
  endif()
  add_library(zq_nlohmann INTERFACE)
  target_include_directories(zq_nlohmann SYSTEM INTERFACE ${ZQ_NLOHMANN_INCLUDE})
endif()

set(ZQ_WARNINGS -Wall -Wextra -Wshadow -Wformat=2)

# Source paths relative to the project in "file" descriptions and in debug
# information: no file of the release names the folder it was built in.
set(ZQ_PREFIX_MAP -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

function(zq_target_defaults target)
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_compile_options(${target} PRIVATE ${ZQ_WARNINGS} ${ZQ_PREFIX_MAP})
  target_link_libraries(${target} PUBLIC zq_boost)
  if(WIN32)
    target_compile_definitions(${target} PUBLIC
      WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  endif()
endfunction()

# Windows programs and DLLs carry their GCC and C++ runtimes inside.
if(WIN32)
  set(ZQ_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
  add_link_options(${ZQ_STATIC_RUNTIME})
endif()
