# The search of containers for clip libraries: what the page compiles too (the search, over its own
# reader of archives), what only the native build has (the mapped file, the loading of the archive
# module), the archive module's own source (libarchive's reader) and the walk over an archive's
# entries that the module's reader and the page's take both.
set(containers_shared_sources library_search.cpp)
set(containers_native_sources archive_entries_loaded.cpp container_file.cpp)
set(containers_walk_sources archive_walk.cpp)
set(containers_module_sources archive_entries_native.cpp ${containers_walk_sources})
list(TRANSFORM containers_shared_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM containers_native_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM containers_walk_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM containers_module_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
