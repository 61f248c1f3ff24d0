# The software provider's password question, alone and asked by the provider.
kordon_window_test(ui_provider_password_tests ProviderPasswordDialogTest.cpp)
target_link_libraries(ui_provider_password_tests PRIVATE kordon_pki)
