# The program-update check against the version file the gateway stand serves,
# fetched by the download transport.
kordon_test(ui_update_check_tests
  SOURCES UpdateCheckTest.cpp
  DEPENDS kordon::ui_core kordon_stand_test_support)
