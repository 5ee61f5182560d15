# The page's service worker: the list of what a first visit keeps for offline use, under
# a version made from those files' contents, so that any change to them is a new worker.
# Run by Site.cmake, and alone after a site's files have changed:
#   cmake -DSOURCE=Platform/web -DSITE=<site> -P ServiceWorker.cmake
# What a first visit keeps for offline use; the WAV sounds only serve browsers without Opus.
file(GLOB icons RELATIVE ${SITE} ${SITE}/icons/*.png)
file(GLOB sounds RELATIVE ${SITE} ${SITE}/sounds/*.opus)
set(files index.html vespera-page.js vespera-load.js vespera-shows.js aubio.js vespera.js vespera.wasm vespera.data
          manifest.webmanifest ${icons} ${sounds})
set(digests "")
set(listed "'./'")
foreach(file IN LISTS files)
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND listed ", '${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 VESPERA_SITE_VERSION)
set(VESPERA_SITE_FILES ${listed})
configure_file(${SOURCE}/service-worker.js ${SITE}/service-worker.js @ONLY)

