# cmake -DROOT=<installed release> -DFOLDERS=<folder;...> -P CheckNoBuildPaths.cmake
# No file of the release, debug files included, names a folder of the machine
# that built it (the source or build folder), neither as the Linux path nor as
# the Windows path of Wine's Z: drive: a user's debugger and a user's reading
# see project-relative paths only.
cmake_minimum_required(VERSION 3.25)
find_program(GREP grep REQUIRED)
set(faults "")
foreach(folder IN LISTS FOLDERS)
  string(REPLACE "/" "\\" windows "Z:${folder}")
  foreach(form "${folder}" "${windows}")
    execute_process(COMMAND ${GREP} -rlaiF -- "${form}" "${ROOT}"
      RESULT_VARIABLE result OUTPUT_VARIABLE files ERROR_VARIABLE errors)
    if(result EQUAL 0)
      string(REPLACE "${ROOT}/" "" files "${files}")
      string(STRIP "${files}" files)
      string(REPLACE "\n" "\n    " files "${files}")
      string(APPEND faults "\n  \"${form}\" is named in:\n    ${files}")
    elseif(NOT result EQUAL 1)
      message(FATAL_ERROR "grep failed (${result}): ${errors}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${ROOT}:${faults}")
endif()
file(GLOB_RECURSE shipped "${ROOT}/*")
list(LENGTH shipped count)
if(count EQUAL 0)
  message(FATAL_ERROR "${ROOT} holds no files")
endif()
message(STATUS "${count} files, none names ${FOLDERS}")
