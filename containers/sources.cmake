# The search of containers for clip libraries: what the page compiles too (the search, over its own
# reader of archives), and what only the native build has (libarchive's reader, the mapped file).
set(containers_shared_sources library_search.cpp)
set(containers_native_sources archive_entries_native.cpp container_file.cpp)
list(TRANSFORM containers_shared_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM containers_native_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
