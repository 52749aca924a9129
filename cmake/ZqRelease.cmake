# The shipped form of the project's DLLs and programs, and where the release
# installs them.
include(GNUInstallDirs)

option(ZQ_SPLIT_DEBUG
  "Ship DLLs and programs stripped, their debug information in a .debug file beside them" ON)
if(ZQ_SPLIT_DEBUG AND WIN32 AND NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy not found (Debian package binutils-mingw-w64-x86-64)")
endif()

# zq_ship(<target> [DESTINATION <folder> COMPONENT <component>])
# After each link, the target's debug information moves into "<file>.debug"
# beside it and the file itself is stripped, keeping a debug link
# (.gnu_debuglink: the debug file's name and checksum) by which gdb finds the
# debug file in the same folder. The build's bin/ therefore holds what the
# release ships, and tests run on that. With DESTINATION, the release installs
# the file and its debug file into that folder, as part of COMPONENT. The
# target's sources are compiled with the project's prefix map.
# The native build ships nothing.
function(zq_ship target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESTINATION;COMPONENT" "" ${ARGN})
  # every shipped file, whatever else its target sets, names no build folder
  target_compile_options(${target} PRIVATE ${ZQ_PREFIX_MAP})
  set(file $<TARGET_FILE:${target}>)
  if(ZQ_SPLIT_DEBUG)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
      COMMENT "Splitting the debug information of ${target}"
      VERBATIM)
  endif()
  if(ARG_DESTINATION)
    if(NOT ARG_COMPONENT)
      message(FATAL_ERROR "zq_ship(${target}): DESTINATION needs a COMPONENT")
    endif()
    install(PROGRAMS ${file} DESTINATION ${ARG_DESTINATION} COMPONENT ${ARG_COMPONENT})
    if(ZQ_SPLIT_DEBUG)
      install(FILES ${file}.debug DESTINATION ${ARG_DESTINATION} COMPONENT ${ARG_COMPONENT})
    endif()
  endif()
endfunction()

# zq_version_resource(<program target> DESCRIPTION <text>)
# Gives a program the version resource of the release (the header's version),
# as the plug-in has one: Explorer's details and a program that asks for file
# versions see which release it belongs to.
function(zq_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  get_target_property(ZQ_RC_NAME ${target} OUTPUT_NAME)
  if(NOT ZQ_RC_NAME)
    set(ZQ_RC_NAME ${target})
  endif()
  set(ZQ_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(rcfile ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ZqProgramVersion.rc.in ${rcfile} @ONLY)
  target_sources(${target} PRIVATE ${rcfile})
endfunction()
