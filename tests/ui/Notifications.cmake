# The update watcher's window side against the gateway stand: the new-data
# window, the tray icon and its menu, the switches and the menu items.
kordon_window_test(ui_notifications_tests NotificationsTest.cpp)
target_link_libraries(ui_notifications_tests PRIVATE kordon_stand_test_support)
