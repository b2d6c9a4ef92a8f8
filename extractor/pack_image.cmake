# Packs the linked extractor into resource BIN 110 with a fixed PE time
# stamp, so that two builds of one commit give identical packages: the
# stub is linked without one, and gets SOURCE_DATE_EPOCH when that is set,
# else the time of the commit the sources are at (0 outside a git tree).
# The stamp used is written beside the resource (OUT.stamp).
#   cmake -DPACK=tolvex-pack -DSTUB=extractor.exe -DOUT=extractor.bin -DSOURCE_DIR=DIR -P pack_image.cmake
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(stamp "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE stamp RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT rc EQUAL 0)
    set(stamp 0)
  endif()
endif()
if(NOT stamp MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${stamp}'")
endif()
execute_process(COMMAND ${PACK} image ${STUB} ${OUT} ${stamp} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "packing the extractor failed")
endif()
file(WRITE ${OUT}.stamp "${stamp}\n")
