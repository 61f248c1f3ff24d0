# The main window against the gateway stand started as a process: the send
# box signs with the signing tests' authority, which the stand is made to trust.
kordon_window_test(ui_main_window_stand_tests MainWindowStandTest.cpp)
target_link_libraries(ui_main_window_stand_tests PRIVATE kordon_signing_test_support
                                                         kordon_stand_test_support)
