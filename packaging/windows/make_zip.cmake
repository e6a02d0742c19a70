# cmake -DZIP=<file.zip> -DFOLDER=<name> -DSTAGE=<dir> -DFILES=<a;b> -DEXAMPLES=<a;b>
#   -DLICENCES=<name=file;...> -P make_zip.cmake
# The Windows download: the programs and libraries at the top of FOLDER, the examples in
# examples\, the licence texts in licences\, packed by CMake's own zip writer.
file(REMOVE_RECURSE ${STAGE})
set(top ${STAGE}/${FOLDER})
file(MAKE_DIRECTORY ${top}/examples ${top}/licences)
foreach(f IN LISTS FILES)
  file(COPY ${f} DESTINATION ${top})
endforeach()
foreach(f IN LISTS EXAMPLES)
  file(COPY ${f} DESTINATION ${top}/examples)
endforeach()
foreach(pair IN LISTS LICENCES)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 from)
  if(name STREQUAL "LICENSE.txt")
    configure_file(${from} ${top}/${name} COPYONLY)
  else()
    configure_file(${from} ${top}/licences/${name} COPYONLY)
  endif()
endforeach()
file(REMOVE ${ZIP})
# Fixed times and sorted names, so that the same build gives the same zip.
file(GLOB_RECURSE entries RELATIVE ${STAGE} ${top}/*)
list(SORT entries)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip --mtime=2026-01-01 ${entries}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
