# The update site's version file comes from outside: reading it and comparing
# its version must never crash.
kordon_fuzzer(fuzz_version_file fuzz_version_file.cpp kordon::ui_core)
