# ЭПД packages: building a package of ten 1 MB scans against the bare cost of
# zlib level-5 deflate plus Base64 of the same bytes.
find_package(ZLIB REQUIRED)
kordon_benchmark(epd_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EpdBench.cpp
  DEPENDS kordon::epd ZLIB::ZLIB)
target_include_directories(epd_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
