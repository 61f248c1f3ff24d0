# The signing window, driven on the offscreen platform over the test PKI, the
# shared samples and schemas and the SignedXml component.
kordon_window_test(ui_signing_window_tests SigningWindowTest.cpp)
target_link_libraries(ui_signing_window_tests PRIVATE kordon_signing_test_support kordon_signing_service_stand)
set_tests_properties(ui_signing_window_tests PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# Its Qt-free side: the file field's protocol lines, mode line, portal
# addresses and close rules.
kordon_test(ui_signing_window_core_tests SOURCES SigningWindowCoreTest.cpp
  DEPENDS kordon::ui_core kordon::signature)
