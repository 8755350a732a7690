#pragma once
// The defaults every fuzz target of the engine runs with (FuzzDefaults.cpp). They
// define LLVMFuzzerInitialize; a target that needs a set-up of its own before the
// first input defines KelmFuzzInitialize instead.

/** A target's own set-up, called once by the defaults' LLVMFuzzerInitialize; 0 on success. */
extern "C" int KelmFuzzInitialize(int* argc, char*** argv) __attribute__((weak));
