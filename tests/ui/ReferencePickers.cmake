# The reference pickers: customs posts (Tf_pto) and the two ЭПД lists (TfmNSI_TS_DOC_TAM_OFR).
kordon_window_test(ui_reference_picker_tests ReferencePickerTest.cpp)
