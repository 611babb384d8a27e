# The release package: what a user downloads, laid out as it is unpacked, made by CPack (a zip for Windows, a
# tar.gz for Linux). Programs are installed stripped; their debug information stays in the build folder, in
# debug/<program>.debug (on Linux linked from the program by a debug link).

if(WIN32)
    set(movra_package_platform windows-x64)
    set(CPACK_GENERATOR ZIP)
    set(movra_objcopy x86_64-w64-mingw32-objcopy)
else()
    set(movra_package_platform linux-x64)
    set(CPACK_GENERATOR TGZ)
    set(movra_objcopy objcopy)
endif()
set(CPACK_PACKAGE_NAME movra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME movra-${PROJECT_VERSION}-${movra_package_platform})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

# A shipped program or library: installed at the top of the package, then its debug information is moved out to
# the build folder and the installed copy stripped.
set(movra_debug_dir ${CMAKE_BINARY_DIR}/debug)
function(movra_install_stripped target)
    if(NOT TARGET ${target})
        return()
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION . LIBRARY DESTINATION .
            ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:${target}>")
    set(debug_file "${movra_debug_dir}/$<TARGET_FILE_NAME:${target}>.debug")
    # A Windows program gets no debug link section: it would follow the resource section, where resource
    # editors (the packer's) accept only the relocations. Its debug file keeps its name.
    set(debug_link "")
    if(NOT WIN32)
        set(debug_link "\"--add-gnu-debuglink=${debug_file}\"")
    endif()
    install(CODE "
        file(MAKE_DIRECTORY \"${movra_debug_dir}\")
        execute_process(COMMAND ${movra_objcopy} --only-keep-debug \"${installed}\" \"${debug_file}\"
                        COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND ${movra_objcopy} --strip-all ${debug_link} \"${installed}\"
                        COMMAND_ERROR_IS_FATAL ANY)")
endfunction()

# Each shipped program's link map (link-maps/<file>.map) names every archive and object it was made of: the
# third-party notices check reads them.
foreach(target MovraLauncher MovraConsole64 qomcmd vrk vrkimage vrkgrant)
    movra_install_stripped(${target})
    if(TARGET ${target})
        target_link_options(${target} PRIVATE
                            "LINKER:-Map=${CMAKE_BINARY_DIR}/link-maps/$<TARGET_FILE_NAME:${target}>.map")
    endif()
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/link-maps)
if(WIN32 AND TARGET vrk)
    # The LGPL libraries vrk.dll loads, as Debian builds them (THIRD-PARTY-NOTICES names their source).
    install(PROGRAMS ${VRK_GCRYPT_DLL} ${VRK_GPG_ERROR_DLL} DESTINATION .)
endif()
# The third-party notices name what this build holds: written from the installed packages and the npm lock files
# the build uses, again whenever a package is installed or upgraded (the package database changes).
set(MOVRA_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES)
add_custom_command(
    OUTPUT ${MOVRA_NOTICES}
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/third-party-notices.sh ${MOVRA_NOTICES}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/third-party-notices.sh ${CMAKE_SOURCE_DIR}/packer/package-lock.json
            ${CMAKE_SOURCE_DIR}/third_party/package-lock.json /var/lib/dpkg/status
    COMMENT "Writing the third-party notices"
    VERBATIM)
add_custom_target(third_party_notices ALL DEPENDS ${MOVRA_NOTICES})
install(FILES LICENSE ${MOVRA_NOTICES} DESTINATION .)
if(TARGET MovraLauncher)
    # The sample's program is the launcher under the sample's name (its .lap and jar come from examples/).
    install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/sample\")
                  file(COPY_FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:MovraLauncher>\"
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/sample/MovraSample${CMAKE_EXECUTABLE_SUFFIX}\")")
endif()
if(NOT WIN32 AND TARGET qomcmd)
    # qomcmd finds libvrk.so beside it wherever the package is unpacked.
    set_target_properties(qomcmd PROPERTIES INSTALL_RPATH "\$ORIGIN")
endif()

# The packer runs on Node.js; its libraries (plain JavaScript) come along, so it needs no download.
install(FILES packer/movra-pack.mjs packer/package.json packer/package-lock.json DESTINATION packer)
install(DIRECTORY packer/src DESTINATION packer)
install(DIRECTORY packer/node_modules DESTINATION packer)

install(DIRECTORY docs/ DESTINATION docs)
install(DIRECTORY examples/devices/ DESTINATION devices PATTERN CMakeLists.txt EXCLUDE PATTERN README.md EXCLUDE)
install(DIRECTORY examples/service/ DESTINATION examples/service PATTERN README.md EXCLUDE)
# The two example READMEs are written for the repository; the package's copies name the package's paths.
function(movra_install_readme source destination)
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs from to)
        string(REPLACE "${from}" "${to}" text "${text}")
    endwhile()
    set(copy ${CMAKE_BINARY_DIR}/package-readmes/${destination})
    file(WRITE ${copy} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
    get_filename_component(folder ${destination} DIRECTORY)
    install(FILES ${copy} DESTINATION ${folder})
endfunction()
movra_install_readme(examples/devices/README.md devices/README.md
                     "examples/devices/" "devices/" "../../docs/" "../docs/")
movra_install_readme(examples/service/README.md examples/service/README.md
                     "<build>/bin/MovraLauncher" "../../MovraLauncher")
install(DIRECTORY examples/java/ DESTINATION sample/java)
install(FILES cmake/package-README.md DESTINATION . RENAME README.md)

if(MOVRA_TESTS)
    add_subdirectory(tests/shipping)
endif()
