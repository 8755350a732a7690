#pragma once
// The source and build folders of the tests' build (tests/KelmTestPaths.cpp is
// generated at configure time). Every test file sees these through the
// KELM_SOURCE_DIR and KELM_BINARY_DIR macros.
const char* kelm_test_source_dir();
const char* kelm_test_binary_dir();
