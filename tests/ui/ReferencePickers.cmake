# The reference pickers: customs posts (CustomsPostPicker) and the two ЭПД lists (DocumentCodePicker).
kordon_window_test(ui_reference_picker_tests ReferencePickerTest.cpp)
