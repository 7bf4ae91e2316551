# How a WebAssembly module goes into the served folder: its JavaScript as it is, and its
# WebAssembly in a script of its own (var VARIABLE = "base64...";), since a page opened from a file
# folder may load scripts but fetch nothing. Included by the page's project and the gallery's.

# serve_module(TARGET BUILT_IN OUT_FOLDER STEM VARIABLE): after TARGET is linked into BUILT_IN,
# STEM.js is copied into OUT_FOLDER and STEM.wasm written there as STEM-wasm.js.
function(serve_module target built_in out_folder stem variable)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${stem}.js ${out_folder}/${stem}.js
    COMMAND sh -c "{ printf 'var ${variable} = \"'; base64 -w0 ${stem}.wasm; printf '\";\\n'; } > ${out_folder}/${stem}-wasm.js"
    WORKING_DIRECTORY ${built_in} VERBATIM)
endfunction()
