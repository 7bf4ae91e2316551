# artexport's table of output formats, its naming of files and its quoting of JSON strings (with the
# code page 437 text it reads names in), which the page's gallery compiles too, to name and choose its
# files and tell its formats as artexport does.
set(exporter_naming_sources output_formats.cpp safe_names.cpp json_text.cpp gallery_page.cpp)
list(TRANSFORM exporter_naming_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
