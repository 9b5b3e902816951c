#include <string>
#include <vector>

#include "program/run.h"

int main(int argc, char** argv) {
    return program::run(std::vector<std::string>(argv, argv + argc));
}
