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
    get_target_property(linked ${target} OA_WARNINGS_LINKED)
    if(NOT linked AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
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
# The Debian package's name; its documents (copyright, changelog) go to
# <datadir>/doc/<package>.
set(OA_PACKAGE_NAME oa-schedule-reminder)
set(OA_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${OA_PACKAGE_NAME})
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

# The libraries the host loads at run time by file name: the module and the
# host's service libraries. A program or test that loads them (rather than
# linking them) depends on this target, so that they are built first.
add_custom_target(oa_runtime_libraries)

# oa_add_library(<name> STATIC|SHARED <source>...
#                [LINKS <target>...] [PUBLIC_LINKS <target>...]
#                [INCLUDE_ROOT <folder>] [EXPORTS <version script>]
#                [OUTPUT_NAME <file name>] [LOADED_AT_RUN_TIME])
# A library of ours, in one call: its sources; its links (LINKS are private,
# PUBLIC_LINKS pass on to its users); the folder its users include its
# headers from, relative to the project's root (the root itself unless told:
# "module" for the module's parts, which are included as "store/run.h"); the
# warnings; and, for a shared library, its install into <libdir>/oa-host.
# EXPORTS limits what a shared library exports to its version script (see
# oa_limit_exports); LOADED_AT_RUN_TIME makes it one of oa_runtime_libraries.
function(oa_add_library name kind)
  cmake_parse_arguments(PARSE_ARGV 2 L "LOADED_AT_RUN_TIME" "INCLUDE_ROOT;EXPORTS;OUTPUT_NAME" "LINKS;PUBLIC_LINKS")
  add_library(${name} ${kind} ${L_UNPARSED_ARGUMENTS})
  set(root ${PROJECT_SOURCE_DIR})
  if(L_INCLUDE_ROOT)
    cmake_path(ABSOLUTE_PATH L_INCLUDE_ROOT BASE_DIRECTORY ${PROJECT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE root)
  endif()
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LINKS} PRIVATE ${L_LINKS} oa_warnings)
  set_target_properties(${name} PROPERTIES OA_WARNINGS_LINKED ON)
  if(L_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${L_OUTPUT_NAME})
  endif()
  if(L_EXPORTS)
    get_filename_component(script ${L_EXPORTS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    oa_limit_exports(${name} ${script})
  endif()
  if(kind STREQUAL "SHARED")
    install(TARGETS ${name} LIBRARY DESTINATION ${OA_INSTALL_LIBDIR})
  endif()
  if(L_LOADED_AT_RUN_TIME)
    add_dependencies(oa_runtime_libraries ${name})
  endif()
endfunction()
