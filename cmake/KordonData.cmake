# The data the build needs: the schemas the installation ships (data/xsd) and
# the samples and vectors the tests and benchmarks read (tests/data). Both are
# part of the checkout. KORDON_SHARED_DIR names another folder laid out the
# same way (xsd/XSD and testdata/) to use in their place.
set(KORDON_SHARED_DIR "" CACHE PATH
    "Optional folder with xsd/XSD and testdata/ used instead of the checkout's own data")
if(KORDON_SHARED_DIR)
  set(KORDON_SCHEMA_DIR ${KORDON_SHARED_DIR}/xsd/XSD)
  set(KORDON_TEST_DATA_DIR ${KORDON_SHARED_DIR}/testdata)
else()
  set(KORDON_SCHEMA_DIR ${PROJECT_SOURCE_DIR}/data/xsd/XSD)
  set(KORDON_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)
endif()

# A missing file stops the configuration with one line that names it, before
# a test program could stop at its start or an installation come out without
# its schemas.
function(kordon_require_file path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "Missing data file: ${path}")
  endif()
endfunction()

# The root schemas the program selects by document kind.
foreach(schema DT/EEC_R_055_GoodsDeclaration_v1.0.0.xsd DT/EEC_R_048_TransitDeclaration_v1.0.0.xsd
               DT/EEC_R_038_CustomsValueDeclaration_v1.5.0.xsd
               SERTIFIC/GuaranteeCertificate101.xsd)
  kordon_require_file(${KORDON_SCHEMA_DIR}/${schema})
endforeach()

# Every sample the index lists, the index itself and the vector file.
if(KORDON_BUILD_TESTS OR KORDON_BUILD_BENCH)
  kordon_require_file(${KORDON_TEST_DATA_DIR}/stb/vectors.json)
  # Key containers of the standard made by its public reference implementation.
  foreach(key key1 key2)
    foreach(part der pass pub)
      kordon_require_file(${KORDON_TEST_DATA_DIR}/stb78/${key}.${part})
    endforeach()
  endforeach()
  kordon_require_file(${KORDON_TEST_DATA_DIR}/documents/INDEX.tsv)
  # The first column of each row names a sample (the descriptions hold ";",
  # which a CMake list would split, so the rows are not read as one).
  file(READ ${KORDON_TEST_DATA_DIR}/documents/INDEX.tsv index)
  string(REGEX MATCHALL "\n[^\t\n]+\t" samples "${index}")
  foreach(sample IN LISTS samples)
    string(STRIP "${sample}" sample)
    kordon_require_file(${KORDON_TEST_DATA_DIR}/documents/${sample})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${KORDON_TEST_DATA_DIR}/documents/INDEX.tsv)
endif()
