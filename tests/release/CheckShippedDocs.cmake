# cmake -DROOT=<installed release> -DSOURCE=<source folder> -P CheckShippedDocs.cmake
# Every document of the release stands alone: it names no file or folder of
# the repository or of a build, and every link in it leads to a file that the
# release holds. A repository path is one that starts with a folder of the
# repository that the release lacks, at its top or beside the document
# (tests/, bench/, a stand-in's source folder beside simulator/README.md), or
# a build's (build/, <build>). An absolute path is one written for the
# reader: on drive C: (C:\Program Files\..., C:\captures\bench7), or from a
# variable or a placeholder (%USERPROFILE%\..., <release>\..., $HOME/...);
# any other drive (Wine's Z:, which maps the machine's own folders) and any
# Linux absolute path (/tmp/..., /home/...) names a machine, not the
# reader's. The shipped guide has the sections a user of the shipped programs
# needs.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE docs RELATIVE ${ROOT}
  ${ROOT}/*.md ${ROOT}/*.txt ${ROOT}/*.c ${ROOT}/*.cpp ${ROOT}/*.cmd ${ROOT}/*/CMakeLists.txt)
list(FILTER docs EXCLUDE REGEX "THIRD-PARTY-NOTICES\\.txt$")
list(LENGTH docs count)
if(count LESS 5)
  message(FATAL_ERROR "${ROOT}: only ${count} documents found")
endif()
if(NOT IS_DIRECTORY "${SOURCE}/simulator")
  message(FATAL_ERROR "SOURCE (${SOURCE}) is no source folder")
endif()
# What only a build or the repository's tools have, whatever folder it is named from.
set(always
  "(^|[^A-Za-z_-])build/" "<build>" "build\\\\windows" "activate\\.sh" "\\.ci/" "wine-prefix" "wine-run"
  "tPluginSystem")
# A path starts after none of these: a name, a path separator, a placeholder,
# a variable.
set(start "(^|[^A-Za-z0-9_.:/\\\\<>%$~{}-])")
# The folders of the repository at FOLDER that the release lacks there.
function(zq_repository_only folder out)
  set(names "")
  file(GLOB entries RELATIVE ${SOURCE}/${folder} LIST_DIRECTORIES true ${SOURCE}/${folder}/* ${SOURCE}/${folder}/.*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${SOURCE}/${folder}/${entry} AND NOT EXISTS ${ROOT}/${folder}/${entry}
        AND NOT entry MATCHES "^\\.git$")
      list(APPEND names "${entry}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
zq_repository_only("." top)
# Absolute paths that name a machine rather than the reader's: a drive other
# than C:, a Linux path from the root.
set(machine "(^|[^A-Za-z0-9_])[ABD-Zabd-z]:[\\\\]" "${start}/[A-Za-z0-9_.-]+/")
set(faults "")
foreach(doc IN LISTS docs)
  file(READ ${ROOT}/${doc} text)
  # Square brackets would join list items: lines are counted right with
  # stand-ins for them.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "<(" text "${text}")
  string(REPLACE "]" ")>" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  get_filename_component(folder ${ROOT}/${doc} DIRECTORY)
  get_filename_component(relative ${doc} DIRECTORY)
  # Paths that start with a folder of the repository, at its top or beside
  # the document, which the release holds in neither place.
  set(beside "")
  if(relative AND IS_DIRECTORY ${SOURCE}/${relative})
    zq_repository_only("${relative}" beside)
  endif()
  set(repository "")
  foreach(name IN LISTS top beside)
    if(NOT EXISTS ${folder}/${name} AND NOT EXISTS ${ROOT}/${name})
      string(REGEX REPLACE "([.+])" "\\\\\\1" name "${name}")
      list(APPEND repository "${start}${name}[/\\\\]")
    endif()
  endforeach()
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    foreach(pattern IN LISTS always repository)
      if(line MATCHES "${pattern}")
        string(APPEND faults "\n  ${doc}:${number}: a path of the repository or a build: ${line}")
        break()
      endif()
    endforeach()
    foreach(pattern IN LISTS machine)
      if(line MATCHES "${pattern}")
        string(APPEND faults "\n  ${doc}:${number}: an absolute path of a machine, not an example for the reader: ${line}")
        break()
      endif()
    endforeach()
    # markdown links: ](target) or ](target#part)
    set(links "")
    if(doc MATCHES "\\.md$")
      string(REGEX MATCHALL "\\)>\\([^)#]+" links "${line}")
    endif()
    foreach(link IN LISTS links)
      string(SUBSTRING "${link}" 3 -1 target)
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
