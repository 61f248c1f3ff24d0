# The settings dialog; " ? " asks the gateway stand started as a process.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  kordon_window_test(ui_settings_dialog_tests Tfm_registrationTest.cpp
                     ${PROJECT_SOURCE_DIR}/tests/journal/StandFixture.cpp)
  target_include_directories(ui_settings_dialog_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/journal)
  target_link_libraries(ui_settings_dialog_tests PRIVATE kordon_e2e_support kordon_pki)
endif()
