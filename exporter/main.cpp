// artexport's entry: reads the command line and hands the work to run_export.
#include <cstdio>
#include <string>
#include <vector>

#include "export_options.h"
#include "library_export.h"

#ifndef ARTEXPORT_VERSION
#define ARTEXPORT_VERSION "0"
#endif

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ExportOptions options;
    std::string error;
    switch (parse_command_line(arguments, options, error)) {
    case CommandLine::help:
        std::fputs(usage_text, stdout);
        return exit_done;
    case CommandLine::version:
        std::printf("artexport %s\n", ARTEXPORT_VERSION);
        return exit_done;
    case CommandLine::usage_error:
        std::fprintf(stderr, "artexport: %s\nTry 'artexport --help' for more information.\n", error.c_str());
        return exit_usage;
    case CommandLine::run:
        break;
    }
    return run_export(options);
}
