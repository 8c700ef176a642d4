# Writes the site's service worker (SITE/sw.js from sw.js.in beside this
# file): the list of the site's files, and the hash of their names and
# contents that names its cache.
#   cmake -DSITE=DIR -P offline.cmake
file(GLOB_RECURSE names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(all "")
set(listed "'./'")
foreach(name ${names})
  file(SHA256 ${SITE}/${name} sum)
  string(APPEND all "${name} ${sum}\n")
  string(APPEND listed ", '${name}'")
endforeach()
string(SHA256 Z20_SITE_HASH "${all}")
string(SUBSTRING ${Z20_SITE_HASH} 0 16 Z20_SITE_HASH)
set(Z20_SITE_FILES ${listed})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sw.js.in ${SITE}/sw.js @ONLY)
