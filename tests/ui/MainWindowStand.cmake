# The main window against the gateway stand started as a process: the send
# box signs with the signing tests' authority, which the stand is made to trust.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  kordon_window_test(ui_main_window_stand_tests MainWindowStandTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/journal/StandFixture.cpp
    ${PROJECT_SOURCE_DIR}/tests/signature/SigningTestFixture.cpp)
  target_link_libraries(ui_main_window_stand_tests PRIVATE kordon_pki kordon_e2e_support)
  target_include_directories(ui_main_window_stand_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/journal ${PROJECT_SOURCE_DIR}/tests/signature)
  add_dependencies(ui_main_window_stand_tests kordon-signedxml)
  target_compile_definitions(ui_main_window_stand_tests PRIVATE
    KORDON_SIGNEDXML_LIBRARY="$<TARGET_FILE:kordon-signedxml>")
endif()
