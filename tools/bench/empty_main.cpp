// The start-up floor for artsplit: a C++ program that only returns from main, built by the same
// compiler with libstdc++ and libpng linked, as artsplit is. The call that is never made keeps
// both libraries among the ones the program loads.
#include <png.h>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 1000) {
        return static_cast<int>(png_access_version_number() + std::string(argv[0]).size());
    }
    return 0;
}
