# The ЭПД builder and viewer (EpdBuilderWindow), filled from the demo declaration.
kordon_window_test(ui_epd_builder_tests EpdBuilderWindowTest.cpp)
set_tests_properties(ui_epd_builder_tests PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
