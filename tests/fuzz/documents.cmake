# Customs documents: the load rule with kind detection and key fields, and the
# built-in canonicalizer.
kordon_fuzzer(fuzz_documents_load ${CMAKE_CURRENT_LIST_DIR}/fuzz_documents_load.cpp kordon::documents)
kordon_fuzzer(fuzz_canonicalizer ${CMAKE_CURRENT_LIST_DIR}/fuzz_canonicalizer.cpp kordon::signature)
