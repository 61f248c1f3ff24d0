# The summary of "Информация документа", read from the shared sample documents.
kordon_test(ui_document_information_tests SOURCES DocumentInformationTest.cpp DEPENDS kordon::ui_core)
