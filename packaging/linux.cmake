# On Linux: the programs and their man pages; for the window its desktop entry, icon and
# AppStream metainfo, all named by the application id; the licence as Debian's copyright file.
# All of it is the component "program", the package parafold (below).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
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

# The Debian packages, one for each component built: parafold (the programs), and with the
# shared library libparafold1 and libparafold-dev (headers, link name, pkg-config file), with
# the Python module python3-parafold. Each holds Debian's copyright file and changelog.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME parafold)
if(TARGET parafold_library)
  list(APPEND CPACK_COMPONENTS_ALL library development)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libparafold${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libparafold-dev)
endif()
if(PARAFOLD_BUILD_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-parafold)
endif()

set(packages)
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  list(APPEND packages ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
endforeach()
# For the package test, which checks each.
set_property(GLOBAL PROPERTY PARAFOLD_DEB_PACKAGES ${packages})

configure_file(linux/changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
                   COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > changelog.gz
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_target(debian_changelog ALL DEPENDS changelog.gz)
foreach(component package IN ZIP_LISTS CPACK_COMPONENTS_ALL packages)
  # A wheel that pip builds (python/backend) takes the module alone, not Debian's files.
  if(component STREQUAL "python" AND PARAFOLD_PYTHON_WHEEL)
    continue()
  endif()
  install(FILES linux/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# The Windows programs are linked stripped already; these are stripped by CPack, and then rid of
# the compilers' notes as Debian's own packages are (CPACK_PARAFOLD_* reach the script).
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/linux/strip_notes.cmake)
set(CPACK_PARAFOLD_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Parafold developers <parafold@example.org>")
# Each package's description starts with its own summary line: no common one is put above.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(about "Parafold repairs text files whose sentences were broken into short lines, as
text converted from PDF often is: every line that begins with a lowercase
letter a-z is joined onto the line before it.")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION text)
# The open dialog's type list is in Japanese, which the fonts a desktop has at least (DejaVu)
# lack; VL Gothic is the smaller of the two fonts Debian has for it. Spelling dictionaries
# settle words split by a hyphen at a line end in paragraph mode; without one only the
# document's own words do.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS
    "fonts-vlgothic | fonts-noto-cjk, hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS
    "hunspell-en-gb, hunspell-fr, hunspell-de-de, hunspell-ru")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "Removes extra new lines from text converted from PDF
${about} The result is written to a new
file beside the source, which is never changed.

The package holds the window (parafold) and the command-line converter
(parafold-cli).")

if(TARGET parafold_library)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "shared library that joins text lines that were cut short
${about}

This package holds the shared library libparafold, which does the joining
for programs written in C and C++.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of libparafold
${about}

This package holds what building against the shared library libparafold
takes: its C and C++ headers, the link name libparafold.so and the
pkg-config file parafold.pc.")
  # The library's shlibs file, for dpkg-shlibdeps of the packages that link to it; ldconfig runs
  # through dpkg's trigger, in place of the maintainer scripts CPack would write for it
  # (removed again after packaging: lintian rejects them).
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/linux/triggers)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/linux/ldconfig_trigger.cmake)
endif()
if(PARAFOLD_BUILD_PYTHON)
  # The extension module is built for this Python alone.
  find_package(Python 3.9 REQUIRED COMPONENTS Interpreter)
  math(EXPR nextMinor "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${nextMinor})")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python module that joins text lines that were cut short
${about}

This package holds the Python 3 module parafold.")
endif()
