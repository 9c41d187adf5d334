# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a function of the web build's catching list is defined in none of LIBRARIES
# (renamed, or its parameters changed): emscripten would quietly build it without its
# catch, and a bad_alloc there would end the conversion's worker instead.
#   cmake -DNM=llvm-nm "-DNAMES=a;b" "-DLIBRARIES=x.a;y.a" -P check_catching.cmake
execute_process(COMMAND ${NM} --defined-only ${LIBRARIES}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${LIBRARIES}")
endif()
foreach(name IN LISTS NAMES)
  string(FIND "${symbols}" " T ${name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}, of the functions allowed to catch (web/CMakeLists.txt), "
      "is defined in none of ${LIBRARIES}: name it as it is now")
  endif()
endforeach()
