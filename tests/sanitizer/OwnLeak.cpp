// A program that loses memory of its own: the sanitizer run must still
// report it with the third-party suppressions in force.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
    char* volatile lost = static_cast<char*>(std::malloc(4096));
    std::memset(lost, 1, 4096);
    std::printf("lost %p\n", static_cast<void*>(lost));
    lost = nullptr;
    return 0;
}
