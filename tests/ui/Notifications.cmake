# The update watcher's window side against the gateway stand: the new-data
# window, the tray icon and its menu, the switches and the menu items.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  kordon_window_test(ui_notifications_tests NotificationsTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/journal/StandFixture.cpp)
  target_link_libraries(ui_notifications_tests PRIVATE kordon_e2e_support)
  target_include_directories(ui_notifications_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/journal)
endif()
