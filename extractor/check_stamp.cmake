# Checks that the extractor image in packages does not depend on when it
# was linked: the linked stub carries no time stamp (0), and packing it
# again with the stamp the build used gives the resource byte for byte.
#   cmake -DPACK=tolvex-pack -DSTUB=extractor.exe -DBIN=extractor.bin -P check_stamp.cmake
file(READ ${STUB} header OFFSET 60 LIMIT 4 HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" pe "${header}")
math(EXPR at "${pe} + 8")
file(READ ${STUB} linked OFFSET ${at} LIMIT 4 HEX)
if(NOT linked STREQUAL "00000000")
  message(FATAL_ERROR "the linker wrote the time stamp ${linked} into the extractor")
endif()
file(READ ${BIN}.stamp stamp)
string(STRIP "${stamp}" stamp)
set(again ${BIN}.again)
execute_process(COMMAND ${PACK} image ${STUB} ${again} ${stamp} RESULT_VARIABLE rc OUTPUT_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BIN} ${again} RESULT_VARIABLE differ)
file(REMOVE ${again})
if(NOT rc EQUAL 0 OR NOT differ EQUAL 0)
  message(FATAL_ERROR "packing the extractor again with the stamp ${stamp} gives other bytes")
endif()
message(STATUS "extractor time stamp: ${stamp}")
