# The host's side of reading files and telling of them, for the native target and the web builds.
set(hostio_sources dos_files.cpp shown_name.cpp signals_held.cpp parse_number.cpp program_main.cpp)
list(TRANSFORM hostio_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
