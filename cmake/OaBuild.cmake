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

# Under the sanitizers GCC's maybe-uninitialized analysis reports false
# positives inside libstdc++ (<regex>, std::function); the plain build keeps
# the warning.
if(OA_SANITIZE)
  target_compile_options(oa_warnings INTERFACE -Wno-maybe-uninitialized)
endif()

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

# The install layout, in the GNU install directories: oa-host in <bindir>; the
# module, the host's service libraries and the platform libraries together in
# the private folder <libdir>/oa-host (they are no system libraries: the module
# finds the others beside itself); data files in <datadir>/oa-host. The build
# tree has the same shape under other names: build/bin, build/lib and
# build/share/oa-host. Run paths are relative ($ORIGIN), so an installed tree
# can be moved (staging with DESTDIR or --prefix, packaging).
include(GNUInstallDirs)
set(OA_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/oa-host)
set(OA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/oa-host)
set(OA_BUILD_DATADIR ${PROJECT_BINARY_DIR}/share/oa-host)
cmake_path(ABSOLUTE_PATH OA_INSTALL_LIBDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE full_libdir)
cmake_path(ABSOLUTE_PATH OA_INSTALL_DATADIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE full_datadir)
file(RELATIVE_PATH OA_LIBDIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${full_libdir})
file(RELATIVE_PATH OA_DATADIR_FROM_LIBDIR ${full_libdir} ${full_datadir})
set(CMAKE_INSTALL_RPATH "$ORIGIN;$ORIGIN/${OA_LIBDIR_FROM_BINDIR}")
# loader::dataFile finds the data folder relative to the library folder.
configure_file(${CMAKE_CURRENT_LIST_DIR}/install_dirs.h.in ${PROJECT_BINARY_DIR}/generated/oa/install_dirs.h @ONLY)
add_library(oa_install_dirs INTERFACE)
target_include_directories(oa_install_dirs INTERFACE ${PROJECT_BINARY_DIR}/generated)

# oa_add_data_files(<folder> <file>...): data files the code reads through
# loader::dataFile("<folder>/<name>"). They are copied into
# build/share/oa-host/<folder> when CMake configures (again whenever one
# changes) and installed into <datadir>/oa-host/<folder>.
function(oa_add_data_files folder)
  foreach(file IN LISTS ARGN)
    get_filename_component(name ${file} NAME)
    configure_file(${file} ${OA_BUILD_DATADIR}/${folder}/${name} COPYONLY)
  endforeach()
  install(FILES ${ARGN} DESTINATION ${OA_INSTALL_DATADIR}/${folder})
endfunction()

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
