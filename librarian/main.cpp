// artlib's entry: hands the command line to run_artlib.
#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#include "artlib.h"
#include "program_main.h"

#ifndef ARTLIB_VERSION
#define ARTLIB_VERSION "0"
#endif

int main(int argc, char** argv)
{
    // Past a limit on the size of files a write fails with EFBIG, and is told as any failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    // Names on the command line and the pictures' file names are in the locale's characters.
    std::setlocale(LC_CTYPE, "");
    static_assert(out_of_memory_status == artlib_trouble);
    return run_telling_out_of_memory(
        "artlib", [&] { return run_artlib(std::vector<std::string>(argv + 1, argv + argc), ARTLIB_VERSION); });
}
