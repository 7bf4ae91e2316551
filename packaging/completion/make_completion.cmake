# artexport's bash completion from its template, with the names of the output formats that
# FORMAT_NAMES (the program) prints from the table:
#   cmake -DFORMAT_NAMES=PROGRAM -DTEMPLATE=artexport.in -DOUTPUT=artexport -P make_completion.cmake
execute_process(COMMAND "${FORMAT_NAMES}" OUTPUT_VARIABLE ARTEXPORT_FORMATS OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE named)
if(NOT named EQUAL 0 OR ARTEXPORT_FORMATS STREQUAL "")
  message(FATAL_ERROR "${FORMAT_NAMES} named no output formats (${named})")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
