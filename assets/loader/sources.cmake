# The asynchronous loader, its work items and URL requests.
list(APPEND ASSETS_SOURCES
  loader/AsyncLoader.cpp
  loader/UrlRequest.cpp
  loader/UrlRequestSink.cpp
  loader/FileReplaceMap.cpp
  loader/FileAssetServices.cpp
  loader/TextureLoader.cpp
  manifest/AssetManifest.cpp
  world/KelmWorldAsset.cpp
  world/IDatabaseSeam.cpp
)
find_package(CURL REQUIRED)
# the timed join at shutdown needs Boost.Chrono (installed with Boost.Thread)
find_package(Boost 1.74 REQUIRED COMPONENTS chrono)
set(ASSETS_LOADER_DEPS CURL::libcurl Boost::thread Boost::chrono)
