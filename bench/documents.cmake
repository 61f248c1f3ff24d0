# Customs documents: canonicalization (built-in against libxml2's Canonical
# XML), kind detection with key fields, structural control with a warm cache.
kordon_benchmark(documents_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentsBench.cpp
  DEPENDS kordon::documents kordon::signature LibXml2::LibXml2)
