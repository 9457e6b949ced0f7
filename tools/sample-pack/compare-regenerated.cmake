# Regenerates the sample pack and icons into WORK and requires them to equal, byte for byte,
# the committed PACK and the PNGs under ICONS: the generator is deterministic and the committed
# files are current. After a deliberate change, run the update-sample-pack target.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK}/pack.zip ${WORK}/icons RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pelu-make-sample-pack failed: ${status}")
endif()

set(stale "")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/pack.zip ${PACK} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  list(APPEND stale ${PACK})
endif()

file(GLOB_RECURSE fresh_icons RELATIVE ${WORK}/icons ${WORK}/icons/*)
file(GLOB_RECURSE committed_icons RELATIVE ${ICONS} ${ICONS}/*)
list(SORT fresh_icons)
list(SORT committed_icons)
if(NOT fresh_icons STREQUAL committed_icons)
  message(FATAL_ERROR "icon files differ:\n  generated: ${fresh_icons}\n  committed: ${committed_icons}")
endif()
foreach(icon IN LISTS fresh_icons)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/icons/${icon} ${ICONS}/${icon} RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale ${ICONS}/${icon})
  endif()
endforeach()

if(stale)
  list(JOIN stale "\n  " stale_lines)
  message(FATAL_ERROR "regenerated files differ from the committed ones (run the update-sample-pack target):\n  ${stale_lines}")
endif()
