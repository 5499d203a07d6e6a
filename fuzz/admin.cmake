# The restore's checks of archive entries: arbitrary ZIP bytes restored into an empty folder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_LIBZIP REQUIRED IMPORTED_TARGET libzip)
file(GLOB xbase_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/xbase/*.cpp)
qor_fuzz_target(fuzz_restore fuzz_restore.cpp ${CMAKE_SOURCE_DIR}/admin/backup.cpp ${xbase_srcs})
target_link_libraries(fuzz_restore PRIVATE PkgConfig::FUZZ_LIBZIP)
target_compile_options(fuzz_restore PRIVATE -g -O1)
