# artexport's table of output formats and its naming of files, which the page's gallery compiles too, to name
# and choose its files as artexport does.
set(exporter_naming_sources output_formats.cpp safe_names.cpp)
list(TRANSFORM exporter_naming_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
