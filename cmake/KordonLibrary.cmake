# kordon_layer_view(TARGET FOLDER)
# A library compiles against a view of src/ that holds only its own folder
# (FOLDER, relative to src/); the views of the libraries it links come with
# them. So each layer sees its own folder and the folders of the layers below
# it, and a file that includes a higher layer's header does not build.
function(kordon_layer_view target folder)
  set(view ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# kordon_library(NAME SOURCES ... [FOLDER DIR...] [DEPENDS ...])
# One static library per src/ directory (FOLDER when it is not src/NAME; a
# library spread over several folders names each, and sees only those);
# DEPENDS names the lower layers and outside libraries it uses, publicly, so a
# layer's users see its headers.
function(kordon_library name)
  cmake_parse_arguments(ARG "" "" "FOLDER;SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  add_library(kordon_${name} STATIC ${ARG_SOURCES})
  add_library(kordon::${name} ALIAS kordon_${name})
  foreach(folder ${ARG_FOLDER})
    kordon_layer_view(kordon_${name} ${folder})
  endforeach()
  target_link_libraries(kordon_${name} PUBLIC ${ARG_DEPENDS} PRIVATE kordon_warnings)
endfunction()

# kordon_test(NAME SOURCES ... [DEPENDS ...])
# One GoogleTest program per tested unit group, registered test by test.
function(kordon_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} kordon_test_support GTest::gtest GTest::gmock GTest::gtest_main kordon_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kordon_install(TARGET COMPONENT)
# Installs an executable or the SignedXml component into the program folder
# as part of COMPONENT ("kordon": the program; "tools": the stands and the
# test PKI), and makes the target "kordon-programs" build it, so that a build
# of that one target always holds everything `cmake --install` lays out.
add_custom_target(kordon-programs)
function(kordon_install target component)
  # COMPONENT belongs to the kind of file before it, so each kind names it.
  install(TARGETS ${target}
          RUNTIME DESTINATION ${KORDON_PROGRAM_DIR} COMPONENT ${component}
          LIBRARY DESTINATION ${KORDON_PROGRAM_DIR} COMPONENT ${component})
  add_dependencies(kordon-programs ${target})
endfunction()
