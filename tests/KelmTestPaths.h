#pragma once
// The source and build folders of the tests' build (their definitions are
// generated at configure time). Every test file sees these through the
// KELM_SOURCE_DIR and KELM_BINARY_DIR macros.
const char* kelm_test_source_dir();
const char* kelm_test_binary_dir();

/** The absolute path of a file or folder given relative to the build folder
 * (what kelm_test_path() in cmake/KelmTargets.cmake defines path macros as).
 * The text lives as long as the program. */
const char* kelm_test_path(const char* relativeToBuild);
