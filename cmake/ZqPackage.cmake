# The release: what `cmake --install` lays out and CPack zips. Component
# "plugin": the plug-in, the header, the shipped programs (zq_ship), the CMake
# package, the host's documentation and examples. Component "simulator": the
# stand-in driver libraries and the sample systems, in a folder of their own so
# that they never stand beside the plug-in in place of the platform's drivers.
include(CMakePackageConfigHelpers)

set(ZQ_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zqkvxpxi)
set(ZQ_SIMULATOR_BINDIR simulator/${CMAKE_INSTALL_BINDIR})
set(ZQ_SIMULATOR_SYSTEMSDIR simulator/systems)

install(FILES include/zqkvxpxi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT plugin)

configure_package_config_file(cmake/zqkvxpxiConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/zqkvxpxiConfig.cmake
  INSTALL_DESTINATION ${ZQ_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR ZQ_SIMULATOR_BINDIR ZQ_SIMULATOR_SYSTEMSDIR)
# Any later release serves a host written for an earlier one: the five exports
# and their codes only ever grow. The DLL is x86-64 only, so a project of
# another pointer size finds the package unsuitable (the version file checks
# CMAKE_SIZEOF_VOID_P against this build's) instead of failing at LoadLibrary.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/zqkvxpxiConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY AnyNewerVersion)
# CMake shows the version of an unsuitable package: it says why too.
file(APPEND ${CMAKE_BINARY_DIR}/package/zqkvxpxiConfigVersion.cmake "
if(PACKAGE_VERSION_UNSUITABLE AND NOT CMAKE_SIZEOF_VOID_P STREQUAL \"8\")
  math(EXPR zqkvxpxi_project_bits \"\${CMAKE_SIZEOF_VOID_P} * 8\")
  set(PACKAGE_VERSION \"\${PACKAGE_VERSION}: zqkvxpxi is a 64-bit library; this project is \${zqkvxpxi_project_bits}-bit\")
  unset(zqkvxpxi_project_bits)
endif()
")
install(FILES ${CMAKE_BINARY_DIR}/package/zqkvxpxiConfig.cmake
              ${CMAKE_BINARY_DIR}/package/zqkvxpxiConfigVersion.cmake
  DESTINATION ${ZQ_PACKAGE_DIR} COMPONENT plugin)

# The documents of the release, made from the repository's texts when they
# change (cmake/ZqShippedDoc.cmake): the user's guide (the README's sections
# about what the release holds) and the simulator's and samples' READMEs,
# without what only the repository has.
set(ZQ_HOST_GUIDE ${CMAKE_BINARY_DIR}/doc/README.md)
set(zq_docs "")
foreach(doc "guide=README.md=${ZQ_HOST_GUIDE}"
    "simulator=simulator/README.md=${CMAKE_BINARY_DIR}/doc/simulator/README.md"
    "systems=systems/README.md=${CMAKE_BINARY_DIR}/doc/simulator/systems/README.md")
  string(REPLACE "=" ";" doc "${doc}")
  list(GET doc 0 kind)
  list(GET doc 1 source)
  list(GET doc 2 output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${source} -DOUTPUT=${output} -DKIND=${kind}
            -P ${PROJECT_SOURCE_DIR}/cmake/ZqShippedDoc.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/ZqShippedDoc.cmake
    VERBATIM)
  list(APPEND zq_docs ${output})
endforeach()
add_custom_target(zq_host_guide ALL DEPENDS ${zq_docs})
install(FILES ${ZQ_HOST_GUIDE} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plugin)
# The licences of the runtime code linked statically into every shipped DLL and
# program (the mingw-w64 runtime, winpthreads, libgcc, libstdc++).
install(FILES THIRD-PARTY-NOTICES.txt DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plugin)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT plugin)

install(FILES ${CMAKE_BINARY_DIR}/doc/simulator/README.md simulator/activate.cmd simulator/deactivate.cmd
  DESTINATION simulator COMPONENT simulator)
install(DIRECTORY systems/ DESTINATION ${ZQ_SIMULATOR_SYSTEMSDIR} COMPONENT simulator
  PATTERN activate.sh EXCLUDE PATTERN README.md EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/doc/simulator/systems/README.md
  DESTINATION ${ZQ_SIMULATOR_SYSTEMSDIR} COMPONENT simulator)

set(CPACK_PACKAGE_NAME zqkvxpxi)
set(CPACK_PACKAGE_VENDOR Zequora)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KVX link device plug-in for the PXI link manager")
set(CPACK_PACKAGE_FILE_NAME zqkvxpxi-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_COMPONENTS_ALL plugin simulator)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
