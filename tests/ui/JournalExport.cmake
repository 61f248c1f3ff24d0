# The journal's spreadsheet export from the main window, read back by openpyxl.
kordon_window_test(ui_journal_export_tests JournalExportTest.cpp)
