# cmake -DROOT=<installed release> -P CheckNotices.cmake
# THIRD-PARTY-NOTICES.txt names, for each DLL and program of the release, the
# third-party code built into it, and gives each component's licence text.
# Each component leaves a marker in what it is built into: a text in the file
# itself, or for the unwinder, which holds none, a symbol of its debug file.
# A component whose marker is found in a file that the notices do not list it
# for is a fault, and so is one listed for a file that holds no trace of it
# (the list went stale), or a file of the release that the list lacks.
cmake_minimum_required(VERSION 3.25)
find_program(GREP grep REQUIRED)
# name | where the marker is (file or debug) | marker | a line of its licence text
set(components
  "mingw-w64 runtime|file|Mingw-w64 runtime failure|Zope Public License"
  "winpthreads|file|winpthreads/src/|mingw-w64-libraries/winpthreads"
  "libgcc|debug|_Unwind_Resume|GCC RUNTIME LIBRARY EXCEPTION"
  "libstdc++|file|__cxxabiv1|GNU GENERAL PUBLIC LICENSE"
  "Boost|file|N5boost|Boost Software License - Version 1.0 - August 17th, 2003"
  "nlohmann/json|file|json.exception.|Copyright (c) 2013-2022 Niels Lohmann")
set(notices ${ROOT}/share/doc/zqkvxpxi/THIRD-PARTY-NOTICES.txt)
file(READ ${notices} text)
string(REPLACE "\r" "" text "${text}")
set(faults "")

# The list: "  bin\file   component, component, ..."
string(REGEX MATCHALL "\n  (bin|simulator\\\\bin)\\\\[^ \n]+ +[^\n]+" rows "${text}")
set(listedFiles "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\n  ([^ ]+) +(.+)$" _ "${row}")
  string(REPLACE "\\" "/" name "${CMAKE_MATCH_1}")
  string(REPLACE ", " ";" names "${CMAKE_MATCH_2}")
  list(APPEND listedFiles "${name}")
  set("listed_${name}" "${names}")
endforeach()

set(known "")
foreach(component IN LISTS components)
  string(REPLACE "|" ";" parts "${component}")
  list(GET parts 0 name)
  list(GET parts 3 licence)
  list(APPEND known "${name}")
  string(FIND "${text}" "${licence}" at)
  if(at EQUAL -1)
    string(APPEND faults "\n  ${name}: its licence text (\"${licence}\") is not in the notices")
  endif()
endforeach()

file(GLOB_RECURSE binaries RELATIVE ${ROOT} ${ROOT}/*.dll ${ROOT}/*.exe)
list(LENGTH binaries count)
if(count LESS 9)
  message(FATAL_ERROR "${ROOT}: only ${count} DLLs and programs found")
endif()
foreach(binary IN LISTS binaries)
  if(NOT binary IN_LIST listedFiles)
    string(APPEND faults "\n  ${binary}: not in the notices' list of files")
    continue()
  endif()
  foreach(name IN LISTS listed_${binary})
    if(NOT name IN_LIST known)
      string(APPEND faults "\n  ${binary}: \"${name}\" is listed, but this check knows no marker of it")
    endif()
  endforeach()
  foreach(component IN LISTS components)
    string(REPLACE "|" ";" parts "${component}")
    list(GET parts 0 name)
    list(GET parts 1 where)
    list(GET parts 2 marker)
    set(searched ${ROOT}/${binary})
    if(where STREQUAL "debug" AND EXISTS ${ROOT}/${binary}.debug)
      set(searched ${ROOT}/${binary}.debug)
    endif()
    execute_process(COMMAND ${GREP} -qaF -- "${marker}" "${searched}" RESULT_VARIABLE result)
    if(result GREATER 1)
      message(FATAL_ERROR "grep failed on ${searched}: ${result}")
    endif()
    if(name IN_LIST listed_${binary})
      if(NOT result EQUAL 0)
        string(APPEND faults "\n  ${binary}: ${name} is listed, but its marker \"${marker}\" is not found")
      endif()
    elseif(result EQUAL 0)
      string(APPEND faults "\n  ${binary}: holds ${name} (\"${marker}\" found), which the notices do not list for it")
    endif()
  endforeach()
endforeach()
foreach(name IN LISTS listedFiles)
  if(NOT name IN_LIST binaries)
    string(APPEND faults "\n  ${name}: listed in the notices, but not in the release")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${notices}:${faults}")
endif()
message(STATUS "${count} DLLs and programs, each one's third-party code in the notices")
