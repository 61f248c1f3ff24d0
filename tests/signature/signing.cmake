# The signing tests' fixture (a test PKI, its provider and certificate, the
# SignedXml component), one library for every test program that signs.
add_library(kordon_signing_test_support STATIC SigningTestFixture.cpp)
target_include_directories(kordon_signing_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kordon_signing_test_support
  PUBLIC kordon::signature kordon_pki kordon_test_support GTest::gtest PRIVATE kordon_warnings)
add_dependencies(kordon_signing_test_support kordon-signedxml)
target_compile_definitions(kordon_signing_test_support PRIVATE
  KORDON_SIGNEDXML_LIBRARY="$<TARGET_FILE:kordon-signedxml>")

# The enveloped signature, the signing run, the SignedXml component and the
# verifier, over the shared sample documents and a test PKI.
kordon_test(signing_tests
  SOURCES SigningRunTest.cpp KordonToolSignTest.cpp SignedOutputStabilityTest.cpp
    SignedMessageTest.cpp
  DEPENDS kordon_signing_test_support kordon::epd)
add_dependencies(signing_tests kordon-signedxml kordon-tool)
target_compile_definitions(signing_tests PRIVATE KORDON_TOOL="$<TARGET_FILE:kordon-tool>")

# The chain of the signing certificate, refused link by link before signing.
kordon_test(chain_refusal_tests
  SOURCES ChainRefusalTest.cpp
  DEPENDS kordon_signing_test_support)
add_dependencies(chain_refusal_tests kordon-signedxml)

# The local signing service's modes against its stand-in, run in process.
kordon_test(local_service_tests
  SOURCES LocalServiceSigningTest.cpp
  DEPENDS kordon_signing_test_support kordon_signing_service_stand kordon::transport)
add_dependencies(local_service_tests kordon-tool)
target_compile_definitions(local_service_tests PRIVATE KORDON_TOOL="$<TARGET_FILE:kordon-tool>")

# A typed container password is wiped from every block of the heap that held
# it; the program replaces operator new and delete to look into freed blocks.
kordon_test(password_wipe_tests
  SOURCES PasswordWipeTest.cpp
  DEPENDS kordon_signing_test_support)
add_dependencies(password_wipe_tests kordon-signedxml)
