# The declaration picker against a gateway stand of its own (the stand helpers of tests/journal).
kordon_window_test(ui_declaration_picker_tests DeclarationPickerTest.cpp)
target_link_libraries(ui_declaration_picker_tests PRIVATE kordon_stand_test_support)
