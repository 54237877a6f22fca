# Prints the project's facts as NAME=VALUE lines for the Windows packaging script, so they
# are read from cmake/project_info.cmake and written nowhere else:
#   cmake -P packaging/windows/facts.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/project_info.cmake)
foreach(fact VERSION PUBLISHER COPYRIGHT LICENSE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${fact}=${TOBRIK_${fact}}")
endforeach()
