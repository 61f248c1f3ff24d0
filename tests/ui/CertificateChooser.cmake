# The certificate chooser over a provider root made by the test PKI.
kordon_window_test(ui_certificate_chooser_tests CertificateChooserTest.cpp)
target_link_libraries(ui_certificate_chooser_tests PRIVATE kordon_pki)
