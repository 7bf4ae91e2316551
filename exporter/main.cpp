// artexport's entry: reads the command line and hands the work to run_export.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "export_help.h"
#include "export_messages.h"
#include "export_options.h"
#include "library_export.h"
#include "program_main.h"
#include "shown_name.h"

#ifndef ARTEXPORT_VERSION
#define ARTEXPORT_VERSION "0"
#endif

namespace {

int run(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ExportOptions options;
    std::string error;
    switch (parse_command_line(arguments, options, error)) {
    case CommandLine::help:
        std::fputs(usage_text().c_str(), stdout);
        return flush_standard_output() ? exit_done : exit_trouble;
    case CommandLine::version:
        std::printf("artexport %s\n", ARTEXPORT_VERSION);
        return flush_standard_output() ? exit_done : exit_trouble;
    case CommandLine::usage_error:
        std::fprintf(stderr, "artexport: %s\nTry 'artexport --help' for more information.\n",
                     shown_name(error).c_str());
        return exit_usage;
    case CommandLine::run:
        break;
    }
    return run_export(options);
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a limit on the size of files a write fails with EFBIG, and is told and counted as any
    // other failed write is, instead of ending the program with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    static_assert(out_of_memory_status == exit_trouble);
    return run_telling_out_of_memory("artexport", [&] { return run(argc, argv); }, clear_progress_bar);
}
