# The message list window against a gateway stand of its own (the stand helpers of tests/journal).
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  kordon_window_test(ui_message_list_tests Tf_FilesListTest.cpp
                     ${PROJECT_SOURCE_DIR}/tests/journal/StandFixture.cpp)
  target_link_libraries(ui_message_list_tests PRIVATE kordon_e2e_support)
  target_include_directories(ui_message_list_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/journal)
endif()
