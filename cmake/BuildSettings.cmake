# Build settings compiled into the application identity. Override with -D at configure time.
set(LRK_WEB_DOMAIN "larkfold.app" CACHE STRING "The product's web domain")
set(LRK_SIGNIN_HOST "larkfold.supabase.co" CACHE STRING "The sign-in project host")
set(LRK_BUNDLE_ID "app.larkfold.desktop" CACHE STRING "The reverse-DNS bundle identifier")
set(LRK_ASSET_SCHEME "lrk" CACHE STRING "URI scheme of larkfold's local asset origin")
set(LRK_ASSET_HOST "larkfold.localhost" CACHE STRING "Host of larkfold's local asset origin")
set(LRK_BRIDGE_SCHEME "lrk-ipc" CACHE STRING "URI scheme that carries page bridge calls")
set(LRK_UPDATE_ENDPOINT "https://${LRK_WEB_DOMAIN}/desktop/latest.json"
    CACHE STRING "The update manifest endpoint (https only)")
# Public key of the party that signs updates (minisign public-key file, Base64, 152 characters).
set(LRK_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkM2QjVDNDE5NjY0NUI4QQpSV1NLVzJTV1FWeHJMR0U1aXZ3OFc5NDhnWnV3Mnk3ZmlHNGt6KzQ3MmJjeGJjamoxOWNhWEYyego="
    CACHE STRING "Update-signing public key")
set(LRK_DEFAULT_APP_URL "https://${LRK_WEB_DOMAIN}" CACHE STRING "The built-in app URL")
# Test builds only: WebKit's stand-in cameras and microphones, for machines without any, so the
# permission questions can be exercised. Release builds leave it off.
option(LRK_STAND_IN_CAPTURE_DEVICES "Offer WebKit's stand-in capture devices (test builds)" OFF)
if(LRK_STAND_IN_CAPTURE_DEVICES)
  set(LRK_STAND_IN_CAPTURE_DEVICES_VALUE true)
else()
  set(LRK_STAND_IN_CAPTURE_DEVICES_VALUE false)
endif()
# The largest update package the updater downloads, in bytes (the download streams to disk, so
# this bounds disk use, not memory).
set(LRK_MAX_PACKAGE_BYTES 1073741824 CACHE STRING "Largest update package accepted, in bytes")
