# The installable library: libpagivo.so (with a version and an soname) and libpagivo.a, both
# made of every folder's objects; the pagivo program; the font configuration; the public
# headers; a CMake package (find_package(Pagivo) gives Pagivo::pagivo) and pagivo.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PAGIVO_OBJECTS)
foreach(lib ${PAGIVO_LIBS})
  list(APPEND PAGIVO_OBJECTS $<TARGET_OBJECTS:${lib}>)
endforeach()

# A 0.x library may change its interface with every minor version, so its soname carries both.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(PAGIVO_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(PAGIVO_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

add_library(pagivo_shared SHARED ${PAGIVO_OBJECTS})
add_library(pagivo_static STATIC ${PAGIVO_OBJECTS})
foreach(t pagivo_shared pagivo_static)
  set_target_properties(${t} PROPERTIES OUTPUT_NAME pagivo EXPORT_NAME ${t})
  target_include_directories(${t} INTERFACE
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
set_target_properties(pagivo_shared PROPERTIES VERSION ${PROJECT_VERSION}
  SOVERSION ${PAGIVO_SOVERSION} EXPORT_NAME pagivo)
# Only the public interface leaves the shared library; the engine's classes stay inside.
target_link_libraries(pagivo_shared PRIVATE PkgConfig::DEPS ${GIF_LIB} ${ZINT_LIB})
target_link_options(pagivo_shared PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/pagivo.map)
# Every symbol resolved at link time (a sanitizer's runtime is only there in programs).
if(NOT (PAGIVO_FUZZ OR PAGIVO_SANITIZE OR PAGIVO_TSAN))
  target_link_options(pagivo_shared PRIVATE -Wl,--no-undefined)
endif()
set_property(TARGET pagivo_shared APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/pagivo.map)

set(PAGIVO_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pagivo)
install(TARGETS pagivo_shared EXPORT PagivoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
install(TARGETS pagivo_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS pagivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/pagivo/pagivo.h ${CMAKE_SOURCE_DIR}/include/pagivo/pagivo_c.h
  ${CMAKE_BINARY_DIR}/include/pagivo/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pagivo)
# The program and the library look for the font configuration here, beside themselves.
install(FILES ${CMAKE_SOURCE_DIR}/fonts/fonts.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/pagivo)
install(FILES ${CMAKE_SOURCE_DIR}/bindings/python/pagivo.py
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pagivo/python)

install(EXPORT PagivoTargets NAMESPACE Pagivo:: DESTINATION ${PAGIVO_CONFIG_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/PagivoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/PagivoConfig.cmake INSTALL_DESTINATION ${PAGIVO_CONFIG_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/PagivoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/PagivoConfig.cmake ${CMAKE_BINARY_DIR}/PagivoConfigVersion.cmake
  DESTINATION ${PAGIVO_CONFIG_DIR})

# pkg-config: pagivo for the shared library, pagivo-static for libpagivo.a and what it needs.
list(JOIN PAGIVO_PKG_MODULES " " PAGIVO_PC_REQUIRES)
# The prefix relative to the .pc file, so an installed tree can be moved.
file(RELATIVE_PATH PAGIVO_PC_UP /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
foreach(pc pagivo pagivo-static)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
