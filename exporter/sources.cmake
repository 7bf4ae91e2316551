# artexport's naming of files and its command line, which the page's gallery compiles too, to name
# and choose its files as artexport does.
set(exporter_naming_sources clip_files.cpp safe_names.cpp export_options.cpp)
list(TRANSFORM exporter_naming_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
