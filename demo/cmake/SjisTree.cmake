# Copies a folder of UTF-8 text files (scripts, settings) to another, each
# file converted to CP932 (Shift-JIS) with CR LF line ends, as the engine
# reads them. Run as: cmake -DIN=<folder> -DOUT=<folder> -P SjisTree.cmake
find_program(ICONV iconv REQUIRED)
file(REMOVE_RECURSE ${OUT})
file(GLOB_RECURSE files RELATIVE ${IN} ${IN}/*)
foreach(relative ${files})
  get_filename_component(dir ${OUT}/${relative} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(READ ${IN}/${relative} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUT}/${relative}.utf8 "${text}")
  execute_process(COMMAND ${ICONV} -f UTF-8 -t CP932 INPUT_FILE ${OUT}/${relative}.utf8 OUTPUT_FILE ${OUT}/${relative}
                  RESULT_VARIABLE failed ERROR_VARIABLE why)
  file(REMOVE ${OUT}/${relative}.utf8)
  if(failed)
    message(FATAL_ERROR "${IN}/${relative}: not convertible to CP932: ${why}")
  endif()
endforeach()
