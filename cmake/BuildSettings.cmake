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
# Or the key's file itself (a minisign public-key file), as the test configuration names
# tests/fixtures/keys/test.pub: it then sets LRK_UPDATE_PUBKEY.
set(LRK_UPDATE_PUBKEY_FILE "" CACHE FILEPATH "Update-signing public-key file (sets LRK_UPDATE_PUBKEY)")
if(LRK_UPDATE_PUBKEY_FILE)
  execute_process(COMMAND base64 -w0 ${LRK_UPDATE_PUBKEY_FILE} OUTPUT_VARIABLE lrk_pubkey_base64
                  RESULT_VARIABLE lrk_pubkey_read)
  if(NOT lrk_pubkey_read EQUAL 0)
    message(FATAL_ERROR "cannot read LRK_UPDATE_PUBKEY_FILE ${LRK_UPDATE_PUBKEY_FILE}")
  endif()
  set(LRK_UPDATE_PUBKEY "${lrk_pubkey_base64}" CACHE STRING "Update-signing public key" FORCE)
endif()
set(LRK_DEFAULT_APP_URL "https://${LRK_WEB_DOMAIN}" CACHE STRING "The built-in app URL")
# Test builds only: WebKit's stand-in cameras and microphones, for machines without any, so the
# permission questions can be exercised. Release builds leave it off.
option(LRK_STAND_IN_CAPTURE_DEVICES "Offer WebKit's stand-in capture devices (test builds)" OFF)
if(LRK_STAND_IN_CAPTURE_DEVICES)
  set(LRK_STAND_IN_CAPTURE_DEVICES_VALUE true)
else()
  set(LRK_STAND_IN_CAPTURE_DEVICES_VALUE false)
endif()
# Test and debug builds only: window work found off the main thread ends the process with one line
# (platform/gtk/shell/main_thread.h). On by default where the test configuration is (the stand-in
# devices above) and in Debug builds; release and package builds leave it out.
option(LRK_CHECK_MAIN_THREAD "End the process when window work runs off the main thread (tests)"
       ${LRK_STAND_IN_CAPTURE_DEVICES})
# The largest update package the updater downloads, in bytes (the download streams to disk, so
# this bounds disk use, not memory).
set(LRK_MAX_PACKAGE_BYTES 1073741824 CACHE STRING "Largest update package accepted, in bytes")
