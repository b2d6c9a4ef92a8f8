# The package reader and the cabinet reader. Portable and freestanding (no
# exceptions, no RTTI, no allocation but through the caller), so the
# extractor compiles the same sources into the stub (it takes them from the
# SOURCES of tolvex_readers).
add_library(tolvex_readers STATIC
  byte_source.cpp package_reader.cpp cabinet_checksum.cpp cabinet_stream.cpp cabinet_layout.cpp
  cabinet_reader.cpp cabinet_extract.cpp block_decoder.cpp package_cipher.cpp unpacked_size.cpp commit_journal.cpp
  status_text.cpp)
target_include_directories(tolvex_readers PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(tolvex_readers PRIVATE -fno-exceptions -fno-rtti)
target_link_libraries(tolvex_readers PUBLIC tolvex_package)
if(TOLVEX_FUZZ)
  target_compile_definitions(tolvex_readers PUBLIC TOLVEX_STREAM_CHUNK=64)
endif()
if(TARGET tolvex_decoders)
  target_link_libraries(tolvex_readers PUBLIC tolvex_decoders)
endif()

if(TOLVEX_HOST)
  tolvex_test(unpack_readers_test
    SOURCES package_reader_test.cpp cabinet_reader_test.cpp cabinet_layout_test.cpp safe_name_test.cpp
      cabinet_checksum_test.cpp
    LIBS tolvex_readers)
endif()
if(TARGET unpack_readers_test)
  target_include_directories(unpack_readers_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()

tolvex_fuzz_target(package_reader_fuzz SOURCES package_reader_fuzz.cpp LIBS tolvex_readers
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz-seeds/package)
tolvex_fuzz_target(cabinet_reader_fuzz SOURCES cabinet_reader_fuzz.cpp LIBS tolvex_readers
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz-seeds/cabinet)
