# The ЭПД builder and viewer (TfmEPD_document_transfer), filled from the demo declaration.
kordon_window_test(ui_epd_builder_tests TfmEPD_document_transferTest.cpp)
target_compile_definitions(ui_epd_builder_tests PRIVATE
  KORDON_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KORDON_SHARED_DIR="${KORDON_SHARED_DIR}")
