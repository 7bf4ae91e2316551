// artlib: its one entry, which reads the command line, runs the command, and tells a failure once.
#include "artlib.h"

#include <cstdio>

#include "artlib_command_line.h"
#include "artlib_commands.h"
#include "artlib_messages.h"
#include "shown_name.h"

int run_artlib(const std::vector<std::string>& arguments, const char* version)
{
    ArtlibOptions options;
    try {
        switch (parse_artlib_line(arguments, options)) {
        case ArtlibLine::help:
            std::fputs(artlib_usage_text.c_str(), stdout);
            // The text may still sit in stdout's buffer, so a failed write can first show in the
            // flush; it then counts as trouble, not as done.
            return std::fflush(stdout) == 0 ? artlib_done : artlib_trouble;
        case ArtlibLine::version:
            std::printf("artlib %s\n", version);
            return std::fflush(stdout) == 0 ? artlib_done : artlib_trouble;
        case ArtlibLine::run:
            break;
        }
        // This comes before the command runs, so a wrong line ends with artlib_usage before a
        // library is opened; it also fills options.pictures, which create and add index by image.
        check_command_line(options);
        return run_artlib_command(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "artlib: %s\nTry 'artlib --help' for more information.\n", shown_name(error.what).c_str());
        return artlib_usage;
    } catch (const Trouble& trouble) {
        tell(trouble.file, trouble.why);
        return artlib_trouble;
    }
}
