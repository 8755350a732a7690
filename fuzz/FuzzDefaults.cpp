// Every fuzz target runs alone, as `./target corpus/`, with the result it has under
// the test command:
// - the same limits: inputs up to 64 KB, at most a minute each, 2 GB of memory;
// - the project's leak suppressions (allocations the system libraries keep, as in
//   tests/lsan.supp), so a leak report is the engine's;
// - nothing on the terminal but the fuzzer's own lines and the sanitizers' reports:
//   the engine's log goes nowhere, and the target's standard output and error are
//   closed (-close_fd_mask=3; -close_fd_mask=0 shows what the readers print).
// A flag given on the command line comes after these and wins.
#include "fuzz/FuzzDefaults.h"
#include "util/Logger.h"

#include <vector>

extern const char* const kKelmLeakSuppressions;

extern "C" const char* __lsan_default_suppressions() { return kKelmLeakSuppressions; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> args;
    static char defaults[][24] = {"-max_len=65536", "-timeout=60", "-rss_limit_mb=2048", "-close_fd_mask=3"};
    args.assign(*argv, *argv + 1);
    for (char* flag : defaults)
        args.push_back(flag);
    args.insert(args.end(), *argv + 1, *argv + *argc);
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();
    KelmEngine::CLogger::GetSingleton().SetLogFile("/dev/null");
    return KelmFuzzInitialize ? KelmFuzzInitialize(argc, argv) : 0;
}
