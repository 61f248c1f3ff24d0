# Customs documents: canonicalization (built-in against libxml2's Canonical
# XML), kind detection with key fields, structural control with a warm cache.
kordon_benchmark(documents_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentsBench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/support/LargeDeclaration.cpp
  DEPENDS kordon::documents kordon::signature LibXml2::LibXml2)
target_include_directories(documents_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
