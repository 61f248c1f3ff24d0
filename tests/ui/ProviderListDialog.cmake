# The provider list over the software provider.
kordon_window_test(ui_provider_list_tests ProviderListDialogTest.cpp)
