# The signing run of a 10 MB declaration against belt-hash of the same bytes,
# and the check of its signature.
kordon_benchmark(signature_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SignatureBench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/support/LargeDeclaration.cpp
  DEPENDS kordon::signature kordon_pki)
target_include_directories(signature_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
