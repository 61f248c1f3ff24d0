# The ЭПД builder and viewer (TfmEPD_document_transfer), filled from the demo declaration.
kordon_window_test(ui_epd_builder_tests TfmEPD_document_transferTest.cpp)
set_tests_properties(ui_epd_builder_tests PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
