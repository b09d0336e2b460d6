# Settings shared by every target of this project: warnings, sanitizers, the
# configured versions, and the one way a shared library limits what it exports.
# Included once by the top CMakeLists.txt.

option(OA_WERROR "treat compiler warnings as errors" OFF)
option(OA_SANITIZE "build everything with the address and undefined-behaviour sanitizers" OFF)

# Warnings live on an interface target rather than in the directory's compile
# options. oa_link_warnings() at the end of the top CMakeLists.txt links it into
# every library and program defined in this source tree, so a new folder needs
# nothing for it; code from elsewhere is not touched.
add_library(oa_warnings INTERFACE)
target_compile_options(oa_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter
  $<$<BOOL:${OA_WERROR}>:-Werror>)

function(oa_link_warnings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${target} PRIVATE oa_warnings)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    oa_link_warnings(${subdirectory})
  endforeach()
endfunction()

# The sanitizers must cover every object and every link of the build (a shared
# library and the program that loads it share one runtime), so they are
# directory-wide. Any finding ends the program with an error.
if(OA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The versions, set once here and configured into oa/versions.h for the code
# (target oa_versions): the module's own, and the host's (its service
# libraries, oa-host and the paging component "pagerlib").
set(OA_MODULE_VERSION "2.0.00.06.1228")
set(OA_HOST_VERSION "2.0.00.06.1127")
configure_file(${CMAKE_CURRENT_LIST_DIR}/versions.h.in ${PROJECT_BINARY_DIR}/generated/oa/versions.h @ONLY)
add_library(oa_versions INTERFACE)
target_include_directories(oa_versions INTERFACE ${PROJECT_BINARY_DIR}/generated)

# oa_limit_exports(<target> <version script>): the shared library <target>
# exports exactly the names its version script lists under "global:", nothing
# else: hidden visibility for its own code, the symbols of static libraries
# linked into it kept inside, and "local: *" for whatever is left (weak
# template instances, linker symbols). By convention the script is the file
# exports.map in the library's folder; it is the one list of the library's
# exports, and the exports test compares every such library with it.
function(oa_limit_exports target script)
  get_filename_component(script ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${script}
    OA_EXPORT_LIST ${script})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--exclude-libs,ALL")
  set_property(GLOBAL APPEND PROPERTY OA_EXPORT_LIMITED_TARGETS ${target})
endfunction()
