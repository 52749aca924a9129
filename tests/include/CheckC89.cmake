# cmake -DCOMPILER=<C compiler> [-DFLAGS=<flag;...>] -DINCLUDE=<include folder> -DSOURCE=<header_c.c>
#       -P CheckC89.cmake
# A C89 host gets the header's own message, not a syntax error somewhere in it.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${COMPILER} ${FLAGS} -x c -std=c89 -pedantic -fsyntax-only -I${INCLUDE} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the header compiles as C89; it should refuse it")
endif()
if(NOT output MATCHES "zqkvxpxi.h needs C99 or later")
  message(FATAL_ERROR "as C89 the header fails without saying why:\n${output}")
endif()
