# The signing window, driven on the offscreen platform over the test PKI, the
# shared samples and schemas and the SignedXml component.
kordon_window_test(ui_signing_window_tests TfmMainSignTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/signature/SigningTestFixture.cpp)
target_link_libraries(ui_signing_window_tests PRIVATE kordon_pki)
target_include_directories(ui_signing_window_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/signature)
add_dependencies(ui_signing_window_tests kordon-signedxml)
target_compile_definitions(ui_signing_window_tests PRIVATE
  KORDON_SIGNEDXML_LIBRARY="$<TARGET_FILE:kordon-signedxml>")
set_tests_properties(ui_signing_window_tests PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORDON_SHARED_DIR=${KORDON_SHARED_DIR}")

# Its Qt-free side: the file field's protocol lines, mode line, portal
# addresses and close rules.
kordon_test(ui_signing_window_core_tests SOURCES TfmMainSignCoreTest.cpp
  DEPENDS kordon::ui_core kordon::signature)
