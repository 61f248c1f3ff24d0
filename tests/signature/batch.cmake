# Batches: several documents signed with one password, Cancel between
# documents, and kordon-tool sign over several files or a folder.
kordon_test(batch_signing_tests
  SOURCES BatchSigningTest.cpp
  DEPENDS kordon_signing_test_support)
add_dependencies(batch_signing_tests kordon-signedxml kordon-tool)
target_compile_definitions(batch_signing_tests PRIVATE KORDON_TOOL="$<TARGET_FILE:kordon-tool>")
