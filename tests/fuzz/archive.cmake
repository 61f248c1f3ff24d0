# The local archive's file as the program finds it at start-up: any bytes,
# and a sound archive with bytes of it overwritten.
kordon_fuzzer(fuzz_archive_open ${CMAKE_CURRENT_LIST_DIR}/fuzz_archive_open.cpp kordon::archive)
