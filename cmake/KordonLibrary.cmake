# kordon_library(NAME SOURCES ... [DEPENDS ...])
# One static library per src/ directory; DEPENDS names the lower layers and
# outside libraries it uses, publicly, so a layer's users see its headers.
function(kordon_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(kordon_${name} STATIC ${ARG_SOURCES})
  add_library(kordon::${name} ALIAS kordon_${name})
  target_include_directories(kordon_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kordon_${name} PUBLIC ${ARG_DEPENDS} PRIVATE kordon_warnings)
endfunction()

# kordon_test(NAME SOURCES ... [DEPENDS ...])
# One GoogleTest program per tested unit group, registered test by test.
function(kordon_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} kordon_test_support GTest::gtest GTest::gmock GTest::gtest_main kordon_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORDON_SHARED_DIR=${KORDON_SHARED_DIR}")
endfunction()
