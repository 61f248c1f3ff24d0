# Hostile XML at every reader of outside XML (entity declarations, expansion
# bombs, large text nodes), kordon-tool and the outside canonicalizer on the
# bomb, and signatures moved away from what the program reads (the program's
# verifier, kordon-tool verify, the SignedXml component, the gateway stand).
kordon_test(hostile_xml_tests
  SOURCES HostileXmlTest.cpp SignatureWrappingTest.cpp
  DEPENDS kordon_signing_test_support kordon::epd kordon::messages kordon_gateway_stand)
add_dependencies(hostile_xml_tests kordon-tool kordon-canonxml kordon-signedxml)
target_compile_definitions(hostile_xml_tests PRIVATE
  KORDON_TOOL="$<TARGET_FILE:kordon-tool>"
  KORDON_CANONXML="$<TARGET_FILE:kordon-canonxml>")
