// A stand-in for the agent's executable in the install test: it prints
// which build it is and its arguments.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("%s", HALYX_TINY_PROGRAM_NAME);
    for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
    std::printf("\n");
    return 0;
}
