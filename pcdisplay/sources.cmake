# The emulated PC's sources, for the native targets and the web page, which builds the same PC with
# its own display: pccore_sources (the PC without its screen shown), pcdisplay_sources (its video
# modes, keyboard and the headless display, every build's), pcdisplay_native_sources (the native
# table of displays: the terminal, the window's module loader).
set(pccore_sources screen_memory.cpp console.cpp key_script.cpp snapshot.cpp)
set(pcdisplay_sources pc.cpp backend_headless.cpp)
set(pcdisplay_native_sources displays.cpp terminal_keys.cpp backend_terminal.cpp terminal_screen_writer.cpp
  terminal_cells.cpp terminal_block_symbols.cpp terminal_status_row.cpp terminal_pixel_placement.cpp
  terminal_output_capture.cpp terminal_taken.cpp terminal_drawing_choice.cpp window_module.cpp)
foreach(list pccore_sources pcdisplay_sources pcdisplay_native_sources)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
