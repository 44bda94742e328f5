# The Windows packages hold the two programs, the readme and the licence, all in one folder.
install(TARGETS parafold parafold-cli RUNTIME DESTINATION . COMPONENT program)
# The texts with CR LF line ends, which every Notepad shows as lines.
configure_file(${PROJECT_SOURCE_DIR}/ui/win32/README.txt README.txt @ONLY NEWLINE_STYLE WIN32)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE WIN32)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION . COMPONENT program)

set(CPACK_PACKAGE_FILE_NAME Parafold-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Parafold)
# One Start menu shortcut, to the window; the programs stand at the top of the install folder.
set(CPACK_PACKAGE_EXECUTABLES Parafold Parafold)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Parafold;program;/")
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/ui/win32/README.txt)
# Debian's makensis builds a 32-bit installer by default, which fails under 64-bit Wine.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Parafold)
set(CPACK_NSIS_DISPLAY_NAME Parafold)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/ui/win32/parafold.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/ui/win32/parafold.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME Parafold.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
