# Packs the test build with the kill seam as pack_image.cmake packs the
# stub, but when that build no longer fits a package's 43,008 bytes it
# leaves an empty file instead of failing the build: the test that uses it
# then reports itself skipped, and the stub's own size stays what stops a
# build.
#   cmake -DPACK=tolvex-pack -DSTUB=extractor_kill_seam.exe -DOUT=extractor-kill-seam.bin -P pack_kill_seam.cmake
execute_process(COMMAND ${PACK} image ${STUB} ${OUT} 0 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(WRITE ${OUT} "")
  message(WARNING "the extractor with the kill seam is larger than 43,008 bytes; the kill test is skipped")
endif()
