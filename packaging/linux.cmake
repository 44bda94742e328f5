# On Linux: the programs and their man pages; for the window its desktop entry, icon and
# AppStream metainfo, all named by the application id; the licence as Debian's copyright file.
install(TARGETS parafold-cli)
if(PARAFOLD_BUILD_QT)
  install(TARGETS parafold)
  # The size of the screenshot the metainfo names, read from the PNG's header: the README's
  # picture, which the home page shows too.
  set(screenshot ${PROJECT_SOURCE_DIR}/docs/parafold-window.png)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${screenshot})
  file(READ ${screenshot} size OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${size} 0 8 width)
  string(SUBSTRING ${size} 8 8 height)
  math(EXPR PARAFOLD_SCREENSHOT_WIDTH 0x${width})
  math(EXPR PARAFOLD_SCREENSHOT_HEIGHT 0x${height})
  configure_file(linux/${PARAFOLD_APP_ID}.metainfo.xml.in ${PARAFOLD_APP_ID}.metainfo.xml @ONLY)
  install(FILES linux/${PARAFOLD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/ui/qt/parafold.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${PARAFOLD_APP_ID}.svg)
  get_property(iconSizes GLOBAL PROPERTY PARAFOLD_ICON_SIZES)
  get_property(iconDir GLOBAL PROPERTY PARAFOLD_ICON_DIR)
  foreach(size ${iconSizes})
    install(FILES ${iconDir}/parafold-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${PARAFOLD_APP_ID}.png)
  endforeach()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${PARAFOLD_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
set(docDir ${CMAKE_INSTALL_DATADIR}/doc/parafold)
install(FILES linux/copyright DESTINATION ${docDir})

# Man pages made from each program's own --help and --version, so they say what it does, with
# examples, related pages and where to report bugs from an include file each.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(HELP2MAN help2man REQUIRED)
  set(pages)
  macro(man_page target name)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 "--name=${name}"
              --include=${CMAKE_CURRENT_SOURCE_DIR}/linux/${target}.h2m
              --output=${page} $<TARGET_FILE:${target}>
      COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DDATE=${PARAFOLD_RELEASE_DATE}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/linux/man_date.cmake
      COMMAND gzip -9nf ${page}
      DEPENDS ${target} linux/${target}.h2m linux/man_date.cmake
      COMMENT "Man page of ${target}")
    list(APPEND pages ${page}.gz)
  endmacro()
  man_page(parafold-cli "join the lines of text that were cut short")
  if(PARAFOLD_BUILD_QT)
    man_page(parafold "window that joins the lines of text that were cut short")
  endif()
  add_custom_target(man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The Debian package, and the changelog that Debian's tools look for in it.
configure_file(linux/changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
                   COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > changelog.gz
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_target(debian_changelog ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${docDir})

set(CPACK_GENERATOR DEB)
# The Windows programs are linked stripped already; these are stripped by CPack, and then rid of
# the compilers' notes as Debian's own packages are (CPACK_PARAFOLD_* reach the script).
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/linux/strip_notes.cmake)
set(CPACK_PARAFOLD_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_DEBIAN_PACKAGE_NAME parafold)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The open dialog's type list is in Japanese, which the fonts a desktop has at least (DejaVu)
# lack; VL Gothic is the smaller of the two fonts Debian has for it. Spelling dictionaries
# settle words split by a hyphen at a line end in paragraph mode; without one only the
# document's own words do.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-vlgothic | fonts-noto-cjk, hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hunspell-en-gb, hunspell-fr, hunspell-de-de, hunspell-ru")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Parafold developers <parafold@example.org>")
# The long description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Parafold repairs text files whose sentences were broken into short lines, as
text converted from PDF often is: every line that begins with a lowercase
letter a-z is joined onto the line before it. The result is written to a new
file beside the source, which is never changed.

The package holds the window (parafold) and the command-line converter
(parafold-cli).")
