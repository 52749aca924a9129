# cmake -DROOT=<installed release> -DWORK=<scratch folder> -P CheckPackage.cmake
# find_package as host projects call it, each case a project of its own
# configured against the installed release: what is found, and for what is not,
# the reason the package gives.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
# The release without its simulator folder, as a plug-in-only install is.
file(COPY ${ROOT}/ DESTINATION ${WORK}/plugin-only PATTERN simulator EXCLUDE)

set(faults "")
# case(<name> <release root> <expected: "found" or a text of the failure>
#      <lines before find_package> <find_package arguments...>)
function(case name root expected before)
  set(dir ${WORK}/${name})
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.19)\nproject(probe NONE)\n${before}\n"
    "find_package(zqkvxpxi 15.0 CONFIG ${ARGN})\n"
    "message(STATUS \"probe: found=\${zqkvxpxi_FOUND} plugin=\${zqkvxpxi_plugin_FOUND} simulator=\${zqkvxpxi_simulator_FOUND}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build "-DCMAKE_PREFIX_PATH=${root}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected MATCHES "^found")
    if(NOT result EQUAL 0 OR NOT output MATCHES "probe: ${expected}")
      set(faults "${faults}\n${name}: expected \"${expected}\", got (${result}):\n${output}" PARENT_SCOPE)
    endif()
  else()
    string(REPLACE "\n" " " flat "${output}")
    string(REGEX REPLACE " +" " " flat "${flat}")
    if(result EQUAL 0 OR NOT flat MATCHES "${expected}")
      set(faults "${faults}\n${name}: expected a failure saying \"${expected}\", got (${result}):\n${output}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

case(plain ${ROOT} "found=1 plugin=TRUE simulator=TRUE" "" REQUIRED)
case(components ${ROOT} "found=1 plugin=TRUE simulator=TRUE" "" REQUIRED COMPONENTS plugin simulator)
case(optional-missing ${WORK}/plugin-only "found=1 plugin=TRUE simulator=FALSE" ""
  REQUIRED OPTIONAL_COMPONENTS simulator)
case(required-missing ${WORK}/plugin-only "component \"simulator\" is not installed" "" REQUIRED COMPONENTS simulator)
case(unknown ${ROOT} "no component \"bogus\" \\(its components are plugin and simulator\\)" ""
  REQUIRED COMPONENTS plugin bogus)
case(32-bit ${ROOT} "version: 15\\.0\\.0 \\(64bit\\): zqkvxpxi is a 64-bit library. this project is 32-bit"
  "set(CMAKE_SIZEOF_VOID_P 4)" REQUIRED)
case(old-cmake ${ROOT} "needs CMake 3\\.19 or later \\(this is CMake 3\\.18\\.4\\)" "set(CMAKE_VERSION 3.18.4)" REQUIRED)
# A cross toolchain that keeps find_package inside its root path ignores
# CMAKE_PREFIX_PATH; naming the package's folder works.
set(cross "set(CMAKE_FIND_ROOT_PATH ${WORK}/no-root)\nset(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)")
case(cross-prefix-path ${ROOT} "Could not find a package configuration file provided by \"zqkvxpxi\"" "${cross}" REQUIRED)
case(cross-package-dir ${ROOT} "found=1 plugin=TRUE simulator=TRUE"
  "${cross}\nset(zqkvxpxi_DIR ${ROOT}/lib/cmake/zqkvxpxi)" REQUIRED)

# One CMake floor: the package's, the shipped examples' and the guide's.
file(READ ${ROOT}/lib/cmake/zqkvxpxi/zqkvxpxiConfig.cmake config)
file(READ ${ROOT}/share/doc/zqkvxpxi/examples/CMakeLists.txt examples)
file(READ ${ROOT}/share/doc/zqkvxpxi/README.md guide)
string(REGEX MATCH "if\\(CMAKE_VERSION VERSION_LESS ([0-9.]+)\\)" _ "${config}")
set(floor "${CMAKE_MATCH_1}")
string(REGEX MATCH "cmake_minimum_required\\(VERSION ([0-9.]+)\\)" _ "${examples}")
set(examplesFloor "${CMAKE_MATCH_1}")
string(REGEX REPLACE "[ \n]+" " " flat "${guide}")
string(REGEX MATCH "The package needs CMake ([0-9.]+) or later" _ "${flat}")
set(guideFloor "${CMAKE_MATCH_1}")
if(floor STREQUAL "" OR NOT floor STREQUAL examplesFloor OR NOT floor STREQUAL guideFloor)
  string(APPEND faults "\nCMake floors differ: the package needs \"${floor}\", the examples \"${examplesFloor}\", the guide says \"${guideFloor}\"")
endif()

if(faults)
  message(FATAL_ERROR "find_package(zqkvxpxi):${faults}")
endif()
