# cmake -DROOT=<installed release> -P CheckShippedDocs.cmake
# Every document of the release stands alone: it names no file or folder of
# the repository or of a build (scripts/, cmake/, build/, tests/, tools/, ...),
# and every link in it leads to a file that the release holds. The shipped
# guide has the sections a user of the shipped programs needs.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE docs RELATIVE ${ROOT}
  ${ROOT}/*.md ${ROOT}/*.txt ${ROOT}/*.c ${ROOT}/*.cpp ${ROOT}/*.cmd ${ROOT}/*/CMakeLists.txt)
list(FILTER docs EXCLUDE REGEX "THIRD-PARTY-NOTICES\\.txt$")
list(LENGTH docs count)
if(count LESS 5)
  message(FATAL_ERROR "${ROOT}: only ${count} documents found")
endif()
# What only the repository or a build has.
set(foreign
  "(^|[^/A-Za-z_])cmake/" "scripts/" "(^|[^A-Za-z_-])build/" "<build>" "build\\\\windows" "activate\\.sh"
  "(^|[^A-Za-z_])tests/" "(^|[^A-Za-z_])tools/" "(^|[^A-Za-z_])source/" "\\.ci/" "wine-prefix" "wine-run"
  "tPluginSystem")
set(faults "")
foreach(doc IN LISTS docs)
  file(READ ${ROOT}/${doc} text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  get_filename_component(folder ${ROOT}/${doc} DIRECTORY)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    foreach(pattern IN LISTS foreign)
      if(line MATCHES "${pattern}")
        string(APPEND faults "\n  ${doc}:${number}: ${line}")
        break()
      endif()
    endforeach()
    # markdown links: ](target) or ](target#part)
    string(REGEX MATCHALL "\\]\\([^)#]+" links "${line}")
    foreach(link IN LISTS links)
      string(SUBSTRING "${link}" 2 -1 target)
      if(NOT target MATCHES "^[a-z]+:" AND NOT EXISTS "${folder}/${target}")
        string(APPEND faults "\n  ${doc}:${number}: the link to ${target} leads to no file of the release")
      endif()
    endforeach()
  endforeach()
endforeach()
# The guide keeps the sections about each program that bin/ ships.
file(READ ${ROOT}/share/doc/zqkvxpxi/README.md guide)
foreach(section "Using the plug-in from your host" "The host program" "The description checker"
    "Capturing a system and replaying it" "Comparing two systems" "Registry values" "The simulated platform")
  string(FIND "${guide}" "\n## ${section}\n" at)
  if(at EQUAL -1)
    string(APPEND faults "\n  share/doc/zqkvxpxi/README.md: no section \"${section}\"")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "documents of the release that do not stand alone:${faults}")
endif()
message(STATUS "${count} documents, each standing alone")
