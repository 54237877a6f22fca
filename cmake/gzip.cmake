# cmake -DIN=file -DOUT=file.gz -P gzip.cmake: compresses as Debian wants it (-9, no name or
# time stamp in the header, so that builds are reproducible).
execute_process(COMMAND gzip -9n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
