# The converter's readers of outside files: bitmaps, and registry files for the import.
qor_fuzz_target(fuzz_pixvert_bmp ${CMAKE_CURRENT_SOURCE_DIR}/pixvert_fuzz.cpp
                ${CMAKE_SOURCE_DIR}/converter/bmp_reader.cpp ${CMAKE_SOURCE_DIR}/platform/registry.cpp)
qor_fuzz_target(fuzz_pixvert_reg ${CMAKE_CURRENT_SOURCE_DIR}/pixvert_reg_fuzz.cpp
                ${CMAKE_SOURCE_DIR}/platform/registry.cpp)
