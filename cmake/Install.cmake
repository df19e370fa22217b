# Install layout. The bundle is the unit of install and of update: one folder holding the
# executable, the marker that tells the updater the folder is a larkfold bundle, the installer
# script and the desktop files that the installer puts in place. The system libraries stay
# Debian packages.
#
#   cmake --install BUILD --prefix PREFIX                      the packager's layout:
#       PREFIX/lib/larkfold/                                      the bundle
#       PREFIX/bin/larkfold -> ../lib/larkfold/larkfold
#       PREFIX/share/applications/<bundle id>.desktop             Exec names the bundle's executable
#       PREFIX/share/metainfo/<bundle id>.metainfo.xml
#       PREFIX/share/icons/hicolor/<size>/apps/<bundle id>.png
#   cmake --install BUILD --prefix STAGE --component bundle    only the bundle (release.sh)
#
# Build the target `bundle` (or everything) before installing.
set(LRK_INSTALL_BUNDLE_DIR "lib/larkfold" CACHE STRING
    "Folder of the bundle below the install prefix")
string(TIMESTAMP LRK_RELEASE_DATE "%Y-%m-%d" UTC)  # honours SOURCE_DATE_EPOCH

set(lrk_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(lrk_packaged ${PROJECT_BINARY_DIR}/packaging)

# The bundle's copy of the desktop entry runs the executable by name; the installed entry names
# the bundle's executable by its absolute path, written when the install prefix is known.
set(LRK_DESKTOP_EXEC "larkfold")
configure_file(${lrk_packaging}/larkfold.desktop.in
               ${lrk_packaged}/${LRK_BUNDLE_ID}.desktop @ONLY)
configure_file(${lrk_packaging}/larkfold.metainfo.xml.in
               ${lrk_packaged}/${LRK_BUNDLE_ID}.metainfo.xml @ONLY)
configure_file(${lrk_packaging}/larkfold-bundle.in ${lrk_packaged}/.larkfold-bundle @ONLY)

# hicolor sizes of the icon files.
set(lrk_icons "32x32=icons/32x32.png" "128x128=icons/128x128.png"
              "256x256=icons/128x128@2x.png" "512x512=icons/icon.png")

# The bundle.
set(lrk_bundle_programs larkfold larkfold-install-helper)
install(TARGETS ${lrk_bundle_programs} RUNTIME DESTINATION ${LRK_INSTALL_BUNDLE_DIR}
        COMPONENT bundle)
# Every program the install rules copy: install.sh, release.sh and package-deb.sh build this
# target before they install, so a program added to the bundle is built by all of them.
add_custom_target(bundle)
add_dependencies(bundle ${lrk_bundle_programs})
install(FILES ${lrk_packaged}/.larkfold-bundle DESTINATION ${LRK_INSTALL_BUNDLE_DIR}
        COMPONENT bundle)
# The update key as a minisign public-key file: install.sh checks release tarballs with it.
if(LRK_UPDATE_PUBKEY)
  file(WRITE ${lrk_packaged}/update.pub.b64 "${LRK_UPDATE_PUBKEY}")
  execute_process(COMMAND base64 -d ${lrk_packaged}/update.pub.b64
                  OUTPUT_FILE ${lrk_packaged}/update.pub RESULT_VARIABLE lrk_key_decoded)
  if(NOT lrk_key_decoded EQUAL 0)
    message(FATAL_ERROR "LRK_UPDATE_PUBKEY is not Base64")
  endif()
  install(FILES ${lrk_packaged}/update.pub DESTINATION ${LRK_INSTALL_BUNDLE_DIR} COMPONENT bundle)
endif()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/install.sh DESTINATION ${LRK_INSTALL_BUNDLE_DIR}
        COMPONENT bundle)
install(FILES ${lrk_packaged}/${LRK_BUNDLE_ID}.desktop
        DESTINATION ${LRK_INSTALL_BUNDLE_DIR}/share/applications COMPONENT bundle)
install(FILES ${lrk_packaged}/${LRK_BUNDLE_ID}.metainfo.xml
        DESTINATION ${LRK_INSTALL_BUNDLE_DIR}/share/metainfo COMPONENT bundle)
foreach(icon IN LISTS lrk_icons)
  string(REPLACE "=" ";" icon "${icon}")
  list(GET icon 0 size)
  list(GET icon 1 file)
  install(FILES ${PROJECT_SOURCE_DIR}/${file}
          DESTINATION ${LRK_INSTALL_BUNDLE_DIR}/share/icons/hicolor/${size}/apps
          RENAME ${LRK_BUNDLE_ID}.png COMPONENT bundle)
  # The packager's layout: the same icons in the prefix's hicolor theme.
  install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION share/icons/hicolor/${size}/apps
          RENAME ${LRK_BUNDLE_ID}.png COMPONENT desktop)
endforeach()

# The packager's layout around the bundle.
install(CODE "
  set(entry_template \"${lrk_packaged}/${LRK_BUNDLE_ID}.desktop\")
  set(bundle_dir \"${LRK_INSTALL_BUNDLE_DIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")"
  COMPONENT desktop)
install(FILES ${lrk_packaged}/${LRK_BUNDLE_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT desktop)
if(NOT IS_ABSOLUTE "${LRK_INSTALL_BUNDLE_DIR}")
  file(RELATIVE_PATH lrk_bin_to_bundle "/prefix/bin" "/prefix/${LRK_INSTALL_BUNDLE_DIR}/larkfold")
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/larkfold\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    message(STATUS \"Installing: \${link}\")
    file(CREATE_LINK \"${lrk_bin_to_bundle}\" \"\${link}\" SYMBOLIC)"
    COMPONENT desktop)
endif()
