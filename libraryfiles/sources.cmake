# A clip library's files: the identification by content, which works on bytes alone and which the
# page compiles too, and the finding and telling of files on the host's disk.
set(libraryfiles_identification_sources library_identification.cpp)
set(libraryfiles_sources library_finder.cpp library_own_files.cpp ${libraryfiles_identification_sources})
list(TRANSFORM libraryfiles_identification_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM libraryfiles_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
