// artlib's entry: hands the command line to run_artlib.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "artlib.h"

#ifndef ARTLIB_VERSION
#define ARTLIB_VERSION "0"
#endif

int main(int argc, char** argv)
{
    // Past a limit on the size of files a write fails with EFBIG, and is told as any failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    // Names on the command line and the pictures' file names are in the locale's characters.
    std::setlocale(LC_CTYPE, "");
    try {
        return run_artlib(std::vector<std::string>(argv + 1, argv + argc), ARTLIB_VERSION);
    } catch (const std::bad_alloc&) {
        std::fputs("artlib: out of memory\n", stderr);
        return artlib_trouble;
    }
}
