# Fails when a DLL of ours links a piece of the statically linked runtime that
# allocates on first use and is never given back at unload: first-use guards of
# function-local statics (they run the threads library's pthread_once),
# emulated thread-local storage, or the runtime's exception emergency pool.
#   cmake -DNM=<nm> -DFILES="<dll>;..." -P noLazyRuntime.cmake
# A shipped DLL is stripped: its symbols are in the .debug file beside it.
set(lazy __cxa_guard_acquire __emutls_get_address emergency_pool)
set(failed "")
foreach(file IN LISTS FILES)
  set(symbols ${file})
  if(EXISTS ${file}.debug)
    set(symbols ${file}.debug)
  endif()
  execute_process(COMMAND ${NM} ${symbols} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${symbols}: no symbols to check")
    continue()
  endif()
  foreach(name IN LISTS lazy)
    string(FIND "${out}" "${name}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "${file} links ${name}")
    endif()
  endforeach()
endforeach()
