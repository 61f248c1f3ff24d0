# The help window over the guide in docs/: F1 in the main window and in the
# signing window, the menu "Справка", the guide's links and pictures.
kordon_window_test(ui_help_window_tests HelpWindowTest.cpp)
target_link_libraries(ui_help_window_tests PRIVATE kordon_signing_test_support)
