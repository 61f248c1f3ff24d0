# The settings dialog; " ? " asks the gateway stand started as a process.
kordon_window_test(ui_settings_window_tests SettingsWindowTest.cpp)
target_link_libraries(ui_settings_window_tests PRIVATE kordon_stand_test_support kordon_pki)
