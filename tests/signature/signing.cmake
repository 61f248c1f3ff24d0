# The enveloped signature, the signing run, the SignedXml component and the
# verifier, over the shared sample documents and a test PKI.
kordon_test(signing_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/SigningTestFixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SigningRunTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/KordonToolSignTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SignedOutputStabilityTest.cpp
  DEPENDS kordon::signature kordon_pki)
target_include_directories(signing_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(signing_tests kordon-signedxml kordon-tool)
target_compile_definitions(signing_tests PRIVATE
  KORDON_SIGNEDXML_LIBRARY="$<TARGET_FILE:kordon-signedxml>"
  KORDON_TOOL="$<TARGET_FILE:kordon-tool>")
