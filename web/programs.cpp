// The page's one module holds both programs, which share nearly all their code: argv[0] says which
// one runs ("artsplit" or "picshow"). Each program's main() is compiled under another name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emscripten/emscripten.h>
#include <string>
#include <sys/stat.h>

#include "clip_library.h"
#include "library_kinds.h"

int artsplit_main(int argc, char** argv);
int picshow_main(int argc, char** argv);

// The clip on show, for the page: ARTSPLIT's browse loop reads a clip's name as it begins to show
// the clip, and opens its library anew after the last one. The link sends the loop's calls of the
// two (--wrap) through the functions below, which count the names read since the library was
// opened and tell the page each clip's number; the program itself is as it is natively.
extern "C" {
ClipRead __real__Z14read_clip_namePc(char* name);
LibraryOpen __real__Z17open_clip_libraryRK12LibraryNames(const LibraryNames& names);
ClipRead __wrap__Z14read_clip_namePc(char* name);
LibraryOpen __wrap__Z17open_clip_libraryRK12LibraryNames(const LibraryNames& names);
}

namespace {

int clips_read = 0;

// clang-format off
EM_JS(void, web_showing_clip, (int number), {
    if (Module.pcScreen && Module.pcScreen.showingClip) {
        Module.pcScreen.showingClip(number);
    }
});
// clang-format on

}  // namespace

LibraryOpen __wrap__Z17open_clip_libraryRK12LibraryNames(const LibraryNames& names)
{
    clips_read = 0;
    return __real__Z17open_clip_libraryRK12LibraryNames(names);
}

ClipRead __wrap__Z14read_clip_namePc(char* name)
{
    const ClipRead read = __real__Z14read_clip_namePc(name);
    if (read == ClipRead::ok) {
        web_showing_clip(++clips_read);
    }
    return read;
}

namespace {

int run_program(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "";
    if (const char* slash = std::strrchr(program, '/')) {
        program = slash + 1;
    }
    if (std::strcmp(program, "artsplit") == 0) {
        return artsplit_main(argc, argv);
    }
    if (std::strcmp(program, "picshow") == 0) {
        return picshow_main(argc, argv);
    }
    std::fprintf(stderr, "%s: no such program here (artsplit or picshow)\n", program);
    return 2;
}

}  // namespace

// The kinds of library, for the page: the clip library's table as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* programs_library_kinds()
{
    static const std::string kinds = library_kinds_json();
    return kinds.c_str();
}

// A run that waited for a key has left the page's call by the time main returns: exit, not the
// return, ends the run, flushes its streams and tells the page (onExit) its exit code.
int main(int argc, char** argv)
{
    // The file mode mask a shell gives (Emscripten starts with 0777, which would make every saved
    // file one that nobody may read).
    umask(022);
    std::exit(run_program(argc, argv));
}
