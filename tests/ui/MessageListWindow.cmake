# The message list window against a gateway stand of its own (the stand helpers of tests/journal).
kordon_window_test(ui_message_list_tests MessageListWindowTest.cpp)
target_link_libraries(ui_message_list_tests PRIVATE kordon_stand_test_support)
