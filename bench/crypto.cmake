# belt and bign speed: belt-hash and belt-block in MB/s, bign in operations/s.
kordon_benchmark(crypto_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CryptoBench.cpp DEPENDS kordon::crypto)
