# The program-update check against the version file the gateway stand serves,
# fetched by the download transport.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  kordon_test(ui_update_check_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/journal/StandFixture.cpp UpdateCheckTest.cpp
    DEPENDS kordon::ui_core kordon_e2e_support)
  target_include_directories(ui_update_check_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/journal)
endif()
