# cmake -DSOURCE=<markdown> -DOUTPUT=<file> -DKIND=<guide|simulator|systems> -P ZqShippedDoc.cmake
# Writes a document of the release from the repository's text of it, so that
# each text stays one text. Marked blocks, each marker on a line of its own,
# say what belongs to one side only:
#
#   <!-- repository -->            lines for readers of the repository (the
#   ...                            build, scripts/, the tests), left out of
#   <!-- /repository -->           the release
#
#   <!-- release                   lines for readers of the release, hidden
#   ...                            in the repository's rendering
#   -->
#
# KIND guide: the README's opening and its sections about what a user of the
# release meets, in the README's order (a section named here that the README
# lacks is an error), with links taken to where the release holds their files
# (the guide lands in share/doc/zqkvxpxi/). KIND simulator and systems: the
# simulator's README (simulator/README.md of the release) and the samples'
# (simulator/systems/README.md), whole.
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
string(REPLACE "\r\n" "\n" text "${text}")

# Drops the blocks from `open` to `close` (both whole lines); keeps what lies
# between them when `keep` is true.
function(zq_blocks open close keep)
  set(rest "${text}")
  set(out "")
  while(TRUE)
    string(FIND "${rest}" "${open}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR kept "${at} + 1")  # the line break before the marker
    string(SUBSTRING "${rest}" 0 ${kept} before)
    string(LENGTH "${open}" length)
    math(EXPR inner "${at} + ${length}")
    string(SUBSTRING "${rest}" ${inner} -1 rest)
    string(FIND "${rest}" "${close}" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${SOURCE}: \"${open}\" without \"${close}\"")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} block)
    string(LENGTH "${close}" length)
    math(EXPR after "${end} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(APPEND out "${before}")
    if(keep)
      string(APPEND out "${block}\n")
    endif()
  endwhile()
  set(text "${out}${rest}" PARENT_SCOPE)
endfunction()
zq_blocks("\n<!-- repository -->\n" "\n<!-- /repository -->\n" FALSE)
zq_blocks("\n<!-- release\n" "\n-->\n" TRUE)

if(KIND STREQUAL "guide")
  set(sections
    "What the plug-in finds"
    "The host program"
    "Using the plug-in from your host"
    "The description checker"
    "Capturing a system and replaying it"
    "Comparing two systems"
    "Registry values"
    "The simulated platform")
  set(rest "${text}")
  set(guide "")
  set(found "")
  set(opening TRUE)
  while(NOT rest STREQUAL "")
    # one part: up to the next level-2 heading
    string(SUBSTRING "${rest}" 1 -1 after)
    string(FIND "${after}" "\n## " next)
    if(next EQUAL -1)
      set(part "${rest}")
      set(rest "")
    else()
      math(EXPR next "${next} + 2")
      string(SUBSTRING "${rest}" 0 ${next} part)
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    if(opening)
      set(guide "${part}")  # the title and what the plug-in is
      set(opening FALSE)
    elseif(part MATCHES "^## ([^\n]*)" AND CMAKE_MATCH_1 IN_LIST sections)
      list(APPEND found "${CMAKE_MATCH_1}")
      string(APPEND guide "${part}")
    endif()
  endwhile()
  foreach(section IN LISTS sections)
    if(NOT section IN_LIST found)
      message(FATAL_ERROR "${SOURCE}: no section \"## ${section}\"")
    endif()
  endforeach()
  # From share/doc/zqkvxpxi/: the header in include/, the simulator's READMEs
  # in simulator/.
  string(REPLACE "](include/" "](../../../include/" guide "${guide}")
  string(REPLACE "[`systems/README.md`](systems/README.md" "[`simulator/systems/README.md`](systems/README.md"
    guide "${guide}")
  string(REPLACE "](simulator/README.md" "](../../../simulator/README.md" guide "${guide}")
  string(REPLACE "](systems/README.md" "](../../../simulator/systems/README.md" guide "${guide}")
  set(text "${guide}")
elseif(KIND STREQUAL "simulator")
  string(REPLACE "](../systems/README.md" "](systems/README.md" text "${text}")
  string(REPLACE "](../README.md" "](../share/doc/zqkvxpxi/README.md" text "${text}")
elseif(KIND STREQUAL "systems")
  string(REPLACE "](../simulator/README.md" "](../README.md" text "${text}")
  string(REPLACE "](../README.md" "](../../share/doc/zqkvxpxi/README.md" text "${text}")
else()
  message(FATAL_ERROR "KIND must be guide, simulator or systems, not \"${KIND}\"")
endif()
file(WRITE ${OUTPUT} "${text}")
