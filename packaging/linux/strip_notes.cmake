# Run by CPack on the files it is about to package: removes from every ELF file the .comment
# section (each compiler's version string) and .note, as Debian's dh_strip does.
file(GLOB_RECURSE files LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(file ${files})
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_PARAFOLD_OBJCOPY} --remove-section=.comment
                            --remove-section=.note ${file} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Cannot remove the notes of ${file}")
    endif()
  endif()
endforeach()
