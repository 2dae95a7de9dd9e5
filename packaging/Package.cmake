# The Debian package (cpack -G DEB in the build folder): the plug-in bundles where
# hosts look for them, the programs in /usr/bin with their manual pages, and the
# documents Debian asks for. Binaries go in with install(TARGETS) so that CPack
# strips them; the libsleef each bundle carries is Debian's, already stripped.

set(EMBERLINE_VST3_INSTALL_DIR "lib/vst3/Emberline.vst3")
set(EMBERLINE_LV2_INSTALL_DIR "lib/lv2/Emberline.lv2")
set(EMBERLINE_DOC_INSTALL_DIR "share/doc/emberline")

install(TARGETS Emberline_VST3 LIBRARY DESTINATION "${EMBERLINE_VST3_INSTALL_DIR}/Contents/x86_64-linux")
install(FILES "$<TARGET_FILE_DIR:Emberline_VST3>/${EMBERLINE_SLEEF_SONAME}"
    DESTINATION "${EMBERLINE_VST3_INSTALL_DIR}/Contents/x86_64-linux")
install(FILES licenses/sleef.txt DESTINATION "${EMBERLINE_VST3_INSTALL_DIR}/Contents/Resources/Licenses")

if(TARGET Emberline_LV2)
    install(TARGETS Emberline_LV2 LIBRARY DESTINATION "${EMBERLINE_LV2_INSTALL_DIR}")
    install(DIRECTORY "$<TARGET_FILE_DIR:Emberline_LV2>/" DESTINATION "${EMBERLINE_LV2_INSTALL_DIR}"
        FILES_MATCHING PATTERN "*.ttl" PATTERN "${EMBERLINE_SLEEF_SONAME}" PATTERN "*.txt")
endif()

install(TARGETS emberline-render RUNTIME DESTINATION bin)
set(EMBERLINE_MAN_PAGES emberline-render)

if(TARGET Emberline_Standalone)
    # The program is called as a command, so its name is lower case.
    set_target_properties(Emberline_Standalone PROPERTIES OUTPUT_NAME emberline)
    install(TARGETS Emberline_Standalone RUNTIME DESTINATION bin)
    list(APPEND EMBERLINE_MAN_PAGES emberline)
endif()

# Manual pages and the changelog go in compressed, without a time stamp, as Debian's
# policy asks.
find_program(EMBERLINE_GZIP gzip REQUIRED)
set(EMBERLINE_PACKAGE_DOCS_DIR "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${EMBERLINE_PACKAGE_DOCS_DIR}")

function(emberline_gzipped source target)
    add_custom_command(OUTPUT "${target}"
        COMMAND "${EMBERLINE_GZIP}" -9 -n -c "${source}" > "${target}"
        DEPENDS "${source}"
        VERBATIM)
endfunction()

set(EMBERLINE_PACKAGE_DOCS "${EMBERLINE_PACKAGE_DOCS_DIR}/changelog.gz")
emberline_gzipped("${PROJECT_SOURCE_DIR}/packaging/changelog" "${EMBERLINE_PACKAGE_DOCS_DIR}/changelog.gz")

foreach(page IN LISTS EMBERLINE_MAN_PAGES)
    emberline_gzipped("${PROJECT_SOURCE_DIR}/packaging/${page}.1" "${EMBERLINE_PACKAGE_DOCS_DIR}/${page}.1.gz")
    list(APPEND EMBERLINE_PACKAGE_DOCS "${EMBERLINE_PACKAGE_DOCS_DIR}/${page}.1.gz")
    install(FILES "${EMBERLINE_PACKAGE_DOCS_DIR}/${page}.1.gz" DESTINATION share/man/man1)
endforeach()

add_custom_target(EmberlinePackageDocs ALL DEPENDS ${EMBERLINE_PACKAGE_DOCS})

install(FILES "${EMBERLINE_PACKAGE_DOCS_DIR}/changelog.gz" packaging/copyright
    DESTINATION "${EMBERLINE_DOC_INSTALL_DIR}")
install(FILES packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME emberline)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME emberline)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Halvex")
set(CPACK_PACKAGE_CONTACT "Halvex <packages@halvex.audio>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://halvex.audio")
set(CPACK_DEBIAN_PACKAGE_PROVIDES lv2-plugin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens the X11 libraries and JACK itself (dlopen), so no linker
# records them: X11 is needed for every window, JACK only when a server runs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "saturation effect: VST 3 and LV2 plug-ins, JACK standalone")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Emberline drives the signal into one of four saturation models (Tube, Tape,
Transformer, Transistor) at two, four or eight times the sample rate, with
level compensation, a safety clipper, a latency-aligned dry/wet mix, a tilt
tone control and a bypass crossfade. 58 factory presets are built in.

This package holds the VST 3 plug-in, the LV2 plug-in, the standalone
program emberline for JACK and ALSA, and emberline-render, which renders WAV
files through the VST 3 plug-in.")

include(CPack)
