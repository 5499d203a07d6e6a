# The table engine: opening and reading DBF, CDX and FPT files.
file(GLOB xbase_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/xbase/*.cpp)
qor_fuzz_target(fuzz_tables fuzz_tables.cpp ${xbase_srcs})
target_compile_options(fuzz_tables PRIVATE -g -O1)

# Writes a seed corpus of valid tables: fuzz_tables_seed <folder>
add_executable(fuzz_tables_seed fuzz_tables_seed.cpp fuzz_input.h)
target_link_libraries(fuzz_tables_seed PRIVATE qor_xbase)
