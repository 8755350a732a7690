// kelm: the engine executable. Until the application object lands it runs a
// smoke path: it reports its version and the name="value" pairs it was given.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    std::printf("Kelm engine 0.1.0\n");
    for (int i = 1; i < argc; ++i)
        std::printf("arg: %s\n", argv[i]);
    return 0;
}
