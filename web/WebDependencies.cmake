# The libraries of the web build, compiled with emscripten from Debian's source packages of the
# versions the native build links (web/fetch-sources unpacks them): AdPlug's OPL emulators
# as PkgConfig::ADPLUG, libpng and zlib as PNG::PNG. Targets of the same names as the native
# build's, so the rest of the build is the same.
set(TITLESHOW_WEB_SOURCES "${CMAKE_BINARY_DIR}/sources" CACHE PATH
    "Where web/fetch-sources unpacked the Debian source packages")
foreach(package adplug zlib libpng1.6)
  if(NOT EXISTS "${TITLESHOW_WEB_SOURCES}/${package}/.unpacked")
    message(FATAL_ERROR "${TITLESHOW_WEB_SOURCES}/${package} is missing: run make web, which "
                        "fetches it with web/fetch-sources")
  endif()
endforeach()

# Third-party code: compiled as its own makers compile it, without our warnings.
set(web_third_party_options -w)

# AdPlug: the four emulators the chip sink offers, their headers under <adplug/...>.
set(adplug "${TITLESHOW_WEB_SOURCES}/adplug/src")
set(adplug_include "${CMAKE_BINARY_DIR}/include")
file(MAKE_DIRECTORY "${adplug_include}/adplug")
file(GLOB adplug_headers "${adplug}/*.h")
foreach(header ${adplug_headers})
  get_filename_component(name ${header} NAME)
  configure_file(${header} "${adplug_include}/adplug/${name}" COPYONLY)
endforeach()
add_library(web_adplug STATIC
  ${adplug}/nukedopl.c ${adplug}/woodyopl.cpp ${adplug}/emuopl.cpp ${adplug}/fmopl.c)
target_include_directories(web_adplug SYSTEM PUBLIC "${adplug_include}" PRIVATE "${adplug}")
target_compile_options(web_adplug PRIVATE ${web_third_party_options})
add_library(PkgConfig::ADPLUG ALIAS web_adplug)

# zlib: deflate and inflate, which libpng uses.
set(zlib "${TITLESHOW_WEB_SOURCES}/zlib")
add_library(web_zlib STATIC
  ${zlib}/adler32.c ${zlib}/compress.c ${zlib}/crc32.c ${zlib}/deflate.c ${zlib}/infback.c
  ${zlib}/inffast.c ${zlib}/inflate.c ${zlib}/inftrees.c ${zlib}/trees.c ${zlib}/uncompr.c
  ${zlib}/zutil.c)
target_include_directories(web_zlib SYSTEM PUBLIC "${zlib}")
target_compile_options(web_zlib PRIVATE ${web_third_party_options})

# libpng, with the configuration its makers ship for builds without their scripts.
set(libpng "${TITLESHOW_WEB_SOURCES}/libpng1.6")
set(libpng_include "${CMAKE_BINARY_DIR}/include/libpng")
configure_file("${libpng}/scripts/pnglibconf.h.prebuilt" "${libpng_include}/pnglibconf.h" COPYONLY)
add_library(web_png STATIC
  ${libpng}/png.c ${libpng}/pngerror.c ${libpng}/pngget.c ${libpng}/pngmem.c
  ${libpng}/pngpread.c ${libpng}/pngread.c ${libpng}/pngrio.c ${libpng}/pngrtran.c
  ${libpng}/pngrutil.c ${libpng}/pngset.c ${libpng}/pngtrans.c ${libpng}/pngwio.c
  ${libpng}/pngwrite.c ${libpng}/pngwtran.c ${libpng}/pngwutil.c)
target_include_directories(web_png SYSTEM PUBLIC "${libpng}" "${libpng_include}")
target_compile_options(web_png PRIVATE ${web_third_party_options})
target_link_libraries(web_png PUBLIC web_zlib)
add_library(PNG::PNG ALIAS web_png)

# The show ends by DOS terminate, which unwinds it as a C++ exception.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# Each library's Debian source package and its target, for the page's notices (web/).
set(web_libraries adplug web_adplug zlib web_zlib libpng1.6 web_png)
