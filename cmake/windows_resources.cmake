# Resources of the Windows programs.

# Gives TARGET a version resource that names it FILE_NAME and describes it as DESCRIPTION, and
# the application manifest configured from MANIFEST_IN, with the icon ICON if one is given.
function(parafold_windows_resources target fileName description manifestIn)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "ICON" "")
  set(VERSION_FILE_NAME ${fileName})
  set(VERSION_DESCRIPTION ${description})
  get_filename_component(VERSION_INTERNAL_NAME ${fileName} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in ${dir}/${target}_version.rc @ONLY)
  configure_file(${manifestIn} ${dir}/${target}.manifest @ONLY)
  set(resources "#include <windows.h>\n")
  set(depends ${dir}/${target}.manifest)
  if(arg_ICON)
    string(APPEND resources "1 ICON \"${arg_ICON}\"\n")
    list(APPEND depends ${arg_ICON})
  endif()
  string(APPEND resources
         "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${dir}/${target}.manifest\"\n")
  file(CONFIGURE OUTPUT ${dir}/${target}.rc CONTENT "${resources}")
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${dir}/${target}.rc ${dir}/${target}_version.rc)
endfunction()
