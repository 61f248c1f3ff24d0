# The local archive in the windows against the gateway stand (stopped by the
# test's last case): the send box, the journal, the message list and the
# archive window; the zip read back with libzip.
kordon_window_test(ui_archive_window_tests ArchiveWindowTest.cpp)
target_link_libraries(ui_archive_window_tests PRIVATE kordon_signing_test_support
                                                      kordon_stand_test_support PkgConfig::LIBZIP)
