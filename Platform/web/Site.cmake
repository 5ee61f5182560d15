# The page's site beside the linked program: the page's own files, its icons and sounds,
# the service worker listing them all under a version made from their contents, and a
# brotli and a gzip copy of each file a server compresses, for servers that send a file's
# compressed copy as it is (scripts/serve-web.mjs does).
#   cmake -DSOURCE=Platform/web -DPAGE=<desktop build>/page -DSITE=<web build> -DAUBIO=<aubio.js> -P Site.cmake
foreach(file index.html vespera-page.js vespera-load.js vespera-shows.js manifest.webmanifest)
  configure_file(${SOURCE}/${file} ${SITE}/${file} COPYONLY)
endforeach()
configure_file(${AUBIO} ${SITE}/aubio.js COPYONLY)
file(GLOB icons RELATIVE ${PAGE} ${PAGE}/icons/*.png)
file(GLOB sounds RELATIVE ${PAGE} ${PAGE}/sounds/*.opus)
file(GLOB waves RELATIVE ${PAGE} ${PAGE}/sounds/*.wav)
foreach(file IN LISTS icons sounds waves)
  configure_file(${PAGE}/${file} ${SITE}/${file} COPYONLY)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/ServiceWorker.cmake)

find_program(BROTLI brotli REQUIRED)
find_program(GZIP gzip REQUIRED)
# The copies take the time they are made, so that a file newer than its copy marks it stale.
foreach(file index.html vespera-page.js vespera-load.js vespera-shows.js aubio.js vespera.js vespera.wasm vespera.data
             manifest.webmanifest service-worker.js)
  set(path ${SITE}/${file})
  if(NOT EXISTS ${path}.br OR ${path} IS_NEWER_THAN ${path}.br)
    execute_process(COMMAND ${BROTLI} --force --no-copy-stat --quality=11 --lgwin=24 --output=${path}.br ${path}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT EXISTS ${path}.gz OR ${path} IS_NEWER_THAN ${path}.gz)
    execute_process(COMMAND ${GZIP} --best --no-name --stdout ${path} OUTPUT_FILE ${path}.gz COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
