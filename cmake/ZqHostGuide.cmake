# cmake -DREADME=<README.md> -DGUIDE=<output> -P ZqHostGuide.cmake
# Writes the host author's guide of the release: the README's opening and its
# sections about what a host sees, in the README's order. The README stays the
# one text; a section named here that it lacks is an error.
cmake_minimum_required(VERSION 3.25)
set(sections
  "Using the plug-in from your host"
  "What the plug-in finds"
  "The host program"
  "Registry values")

file(READ ${README} rest)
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
    message(FATAL_ERROR "${README}: no section \"## ${section}\"")
  endif()
endforeach()
# The guide lands in share/doc/zqkvxpxi/ beside the examples; the header is in
# include/ of the release.
string(REPLACE "](include/" "](../../../include/" guide "${guide}")
file(WRITE ${GUIDE} "${guide}")
