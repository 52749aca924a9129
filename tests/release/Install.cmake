# cmake -DBUILD=<build tree> -DPREFIX=<folder> -P Install.cmake
# Installs the release into an emptied folder, so nothing left from an earlier
# run is mistaken for part of it.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed: ${result}")
endif()
