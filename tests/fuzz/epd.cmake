# ЭПД packages from outside: the zip reader of the carried scans, and the
# package reader with every document's zip behind it.
kordon_fuzzer(fuzz_epd_zip ${CMAKE_CURRENT_LIST_DIR}/fuzz_epd_zip.cpp kordon::epd)
kordon_fuzzer(fuzz_epd_package ${CMAKE_CURRENT_LIST_DIR}/fuzz_epd_package.cpp kordon::epd)
