#include <string>
#include <vector>

#include "app/run.h"
#include "platform/process_memory.h"

int main(int argc, char** argv) {
    platform::return_freed_memory_promptly();
    return app::run(std::vector<std::string>(argv, argv + argc));
}
