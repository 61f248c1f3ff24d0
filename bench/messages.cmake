# Customs messages and the journal's export: rendering notices, writing a
# large journal as a workbook, sorting and showing a large journal in the grid model.
kordon_benchmark(messages_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagesBench.cpp
  DEPENDS kordon::messages kordon_gateway_stand)
kordon_benchmark(journal_export_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JournalExportBench.cpp
  DEPENDS kordon::ui)
